#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/environment.h"
#include "support/temporary_directory.h"

namespace orvel::testing {

// A desktop entry installed in a temporary data folder that comes first on XDG_DATA_DIRS until
// destruction (for this process, once GLib first reads the variable, and for the children it
// starts). Its program runs `script` (shell, may be empty), then records its start in a file.
//
//     DesktopEntryStandIn entry("app.orvel.Orvel.desktop");
//     platform::launchApplication("app.orvel.Orvel.desktop");
//     EXPECT_TRUE(entry.waitForLaunch());
class DesktopEntryStandIn {
public:
    explicit DesktopEntryStandIn(std::string_view desktopEntryId, std::string_view script = {});

    const std::filesystem::path& folder() const { return directory_.path(); }
    // Whether the program has started (and run its script), waiting up to `timeout`.
    bool waitForLaunch(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    bool wasLaunched() const;

private:
    TemporaryDirectory directory_;
    ScopedEnvironment environment_;
};

}  // namespace orvel::testing
