/*
 * Builds a home layout inside a temporary directory and points the process environment at it, so
 * lookups of the XDG folders land there. The path methods compute locations from that home without
 * touching the disk; createContainerFolder also makes one.
 */
#include "support/xdg_home.h"

#include <sys/stat.h>

#include <string>

#include "platform/system/build_identifiers.h"

namespace orvel::testing {

TemporaryXdgHome::TemporaryXdgHome(Container container) {
    std::filesystem::create_directories(configHome());
    std::filesystem::create_directories(dataHome());
    ::mkdir(runtimeDirectory().c_str(), 0700);
    environment_.set("HOME", home().string());
    environment_.set("XDG_CONFIG_HOME", configHome().string());
    environment_.set("XDG_DATA_HOME", dataHome().string());
    environment_.set("XDG_RUNTIME_DIR", runtimeDirectory().string());
    environment_.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    // systemd sets this for processes whose output goes to the journal; code under test must not
    // inherit it from the test runner.
    environment_.set("JOURNAL_STREAM", std::nullopt);
    if (container == Container::create) createContainerFolder();
}

std::filesystem::path TemporaryXdgHome::containerFolder() const {
    return dataHome() / std::string(platform::appGroupIdentifier);
}

std::filesystem::path TemporaryXdgHome::createContainerFolder() const {
    // mkdir makes just the last level, so the data folder made by the constructor must still
    // exist; a container already there is left as it is.
    auto folder = containerFolder();
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

std::filesystem::path TemporaryXdgHome::defaultsFile(std::string_view suiteName) const {
    return configHome() / std::string(suiteName) / "defaults.sqlite3";
}

std::filesystem::path TemporaryXdgHome::sharedDefaultsFile() const {
    return defaultsFile(platform::appGroupIdentifier);
}

}  // namespace orvel::testing
