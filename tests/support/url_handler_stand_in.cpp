/*
 * Puts a shell script named xdg-open first on PATH; it records its arguments in opened.txt, and
 * the existence of that record is the signal the waiting side polls for.
 */
#include "support/url_handler_stand_in.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace orvel::testing {

UrlHandlerStandIn::UrlHandlerStandIn() {
    auto handler = folder() / "xdg-open";
    auto record = folder() / "opened.txt";
    // Each run writes a temporary file named with its own process id and renames it over the
    // record, so a later run replaces an earlier one's arguments.
    std::ofstream(handler) << "#!/bin/sh\n"
                           << "printf '%s\\n' \"$@\" > \"" << record.string() << ".tmp.$$\"\n"
                           << "mv \"" << record.string() << ".tmp.$$\" \"" << record.string() << "\"\n";
    ::chmod(handler.c_str(), 0755);
    const char* path = std::getenv("PATH");
    environment_.set("PATH", folder().string() + ":" + (path ? path : "/usr/bin:/bin"));
}

bool UrlHandlerStandIn::wasRun() const { return std::filesystem::exists(folder() / "opened.txt"); }

// A run without arguments gives an empty string, not nullopt, since printf still writes a newline.
std::optional<std::string> UrlHandlerStandIn::waitForOpenedURL(std::chrono::milliseconds timeout) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!wasRun()) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream stream(folder() / "opened.txt");
    std::string line;
    std::getline(stream, line);
    return line;
}

}  // namespace orvel::testing
