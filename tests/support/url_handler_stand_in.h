#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "support/environment.h"
#include "support/temporary_directory.h"

namespace orvel::testing {

// A stand-in "xdg-open" in a folder put first on PATH until destruction. Each run appends its
// arguments, one per line, to a record file (written whole through a rename, so a present
// record is complete). The PATH applies to child processes started meanwhile, too.
//
//     UrlHandlerStandIn handler;
//     platform::openURL("spotify:");
//     EXPECT_EQ(handler.waitForOpenedURL(), "spotify:");
class UrlHandlerStandIn {
public:
    UrlHandlerStandIn();

    const std::filesystem::path& folder() const { return directory_.path(); }
    // The first argument the handler was run with, waiting up to `timeout`.
    std::optional<std::string> waitForOpenedURL(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // True when the handler has run at all (without waiting).
    bool wasRun() const;

private:
    TemporaryDirectory directory_;
    ScopedEnvironment environment_;
};

}  // namespace orvel::testing
