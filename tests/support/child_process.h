#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvel::testing {

// What to run. The child inherits this process's environment (so a TemporaryXdgHome or
// PrivateSessionBus of the test applies to it), changed by `environment`: a pair with a value
// sets the variable, one without unsets it.
struct ChildProcessRequest {
    std::filesystem::path executable;
    std::vector<std::string> arguments;  // without the program name
    std::string standardInput;           // written to the child's stdin, which is then closed
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::optional<std::filesystem::path> workingDirectory;
    // The child is killed (SIGKILL) when it runs longer; `timedOut` then tells.
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
};

struct ChildProcessResult {
    std::string standardOutput;
    std::string standardError;
    // The exit status, or nothing when the child ended by a signal (then `signal` is set).
    std::optional<int> exitStatus;
    std::optional<int> signal;
    bool timedOut = false;
};

// Runs the child to its end, feeding stdin and collecting stdout and stderr without deadlock.
// A program that cannot be executed gives exit status 127 and a message on its stderr.
// Safe to call from several threads at once (to run children side by side); the first call
// makes this process ignore SIGPIPE.
ChildProcessResult runChildProcess(const ChildProcessRequest& request);

// Shorthand: the executable with arguments and optional stdin text.
ChildProcessResult runChildProcess(const std::filesystem::path& executable, std::vector<std::string> arguments,
                                   std::string standardInput = {});

}  // namespace orvel::testing
