#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvel::testing {

// A child process to talk to line by line (e.g. `orvel-widgets serve`): its stdin and stdout are
// pipes, its stderr goes to a file. It inherits this process's environment. Killed (SIGKILL) and
// reaped on destruction if still running.
//
//     InteractiveChild serve(executable, {"serve"}, directory / "stderr.txt");
//     serve.sendLine(R"({"request":"placeholder"})");
//     auto answer = serve.readLine();
class InteractiveChild {
public:
    InteractiveChild(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                     std::filesystem::path standardErrorFile);
    ~InteractiveChild();
    InteractiveChild(const InteractiveChild&) = delete;
    InteractiveChild& operator=(const InteractiveChild&) = delete;

    bool started() const { return pid_ > 0; }
    // False when the child no longer reads its input.
    bool sendLine(const std::string& line);
    void closeInput();
    // The next line of stdout without its newline; nothing at end of output or after `timeout`.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Waits for the child to end; its exit status, or nothing when it was ended by a signal or is
    // still running after `timeout`.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // What the child wrote on stderr so far.
    std::string standardError() const;

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffered_;
    bool outputEnded_ = false;
    std::optional<int> status_;
    std::filesystem::path standardErrorFile_;
};

}  // namespace orvel::testing
