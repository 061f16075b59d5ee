#include "support/desktop_entry_stand_in.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace orvel::testing {

DesktopEntryStandIn::DesktopEntryStandIn(std::string_view desktopEntryId, std::string_view script) {
    const auto applications = folder() / "applications";
    std::filesystem::create_directories(applications);
    const auto program = folder() / "launched-program";
    const auto record = folder() / "launched";
    std::ofstream(program) << "#!/bin/sh\n" << script << "\ntouch \"" << record.string() << "\"\n";
    ::chmod(program.c_str(), 0755);
    std::ofstream(applications / std::string(desktopEntryId)) << "[Desktop Entry]\n"
                                                              << "Type=Application\n"
                                                              << "Name=Stand-in\n"
                                                              << "Exec=" << program.string() << "\n"
                                                              << "Terminal=false\n";
    const char* dataFolders = std::getenv("XDG_DATA_DIRS");
    environment_.set("XDG_DATA_DIRS",
                     folder().string() + ":" + (dataFolders && *dataFolders ? dataFolders : "/usr/local/share:/usr/share"));
}

bool DesktopEntryStandIn::wasLaunched() const { return std::filesystem::exists(folder() / "launched"); }

bool DesktopEntryStandIn::waitForLaunch(std::chrono::milliseconds timeout) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!wasLaunched()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace orvel::testing
