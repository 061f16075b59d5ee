#pragma once
#include <string_view>

namespace orvel::platform {

// NSWorkspace openURL: hands the URL to the desktop's handler for its scheme by starting
// "xdg-open URL" (found on PATH, no shell) and returns without waiting for it; the child is
// reaped in the background. True when the handler could be started; callers may ignore it.
bool openURL(std::string_view url);

}  // namespace orvel::platform
