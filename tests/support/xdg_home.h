#pragma once
#include <filesystem>

#include "support/environment.h"
#include "support/temporary_directory.h"

namespace orvel::testing {

// A temporary home for one test: HOME, XDG_CONFIG_HOME (<home>/.config), XDG_DATA_HOME
// (<home>/.local/share) and XDG_RUNTIME_DIR (<home>/run, so the user's real session bus socket
// is not found) point into a fresh directory until destruction, then get their old values back.
// DBUS_SESSION_BUS_ADDRESS is unset too: a test has no bus unless it starts a PrivateSessionBus
// (construct that after the home).
//
//     TemporaryXdgHome home(TemporaryXdgHome::Container::create);
//     auto suite = platform::DefaultsSuite::open(platform::appGroupIdentifier);
//
// With Container::create the app-group container folder (XDG_DATA_HOME/<app group identifier>)
// exists from the start; without it the container is missing, as on a machine where the host
// application has never run.
class TemporaryXdgHome {
public:
    enum class Container { none, create };
    explicit TemporaryXdgHome(Container container = Container::none);

    const std::filesystem::path& home() const { return directory_.path(); }
    std::filesystem::path configHome() const { return home() / ".config"; }
    std::filesystem::path dataHome() const { return home() / ".local" / "share"; }
    std::filesystem::path runtimeDirectory() const { return home() / "run"; }
    // XDG_DATA_HOME/<app group identifier>, whether it exists or not.
    std::filesystem::path containerFolder() const;
    // Creates the container folder (mode 0700) if it is missing and returns it.
    std::filesystem::path createContainerFolder() const;
    // The file of the defaults suite with that name (the shared suite by default).
    std::filesystem::path defaultsFile(std::string_view suiteName) const;
    std::filesystem::path sharedDefaultsFile() const;

private:
    TemporaryDirectory directory_;
    ScopedEnvironment environment_;
};

}  // namespace orvel::testing
