#pragma once
#include <string_view>

namespace orvel::platform {

// NSWorkspace openURL: hands the URL to the desktop's handler for its scheme by starting
// "xdg-open URL" (found on PATH, no shell) and returns without waiting for it; the child is
// reaped in the background. True when the handler could be started; callers may ignore it.
bool openURL(std::string_view url);

// Launches the application of a desktop entry (e.g. "app.orvel.Orvel.desktop") found in the XDG
// application folders, as the desktop's launcher does (GIO's desktop app info), and returns once
// it has been started, never waiting for the application itself; the start is given at most
// 2 s. False when no such entry is installed or it cannot be started; callers may ignore it.
// Off the main thread: it runs a main context of its own meanwhile.
bool launchApplication(std::string_view desktopEntryId);

}  // namespace orvel::platform
