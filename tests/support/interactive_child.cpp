/*
 * Spawns a child process with its stdin and stdout on pipes, then exchanges text lines with it.
 * The constructor leaves the parent one end of each pipe: sendLine writes to input_, while
 * readLine polls output_ and keeps surplus bytes in buffered_ for the next call. closeInput gives
 * the child end of input, so it belongs before waitForExit for a child that reads until then.
 * waitForExit stores the raw wait status, which also tells the destructor that the child is
 * already reaped.
 */
#include "support/interactive_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace orvel::testing {

InteractiveChild::InteractiveChild(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                   std::filesystem::path standardErrorFile)
    : standardErrorFile_(std::move(standardErrorFile)) {
    int inputPipe[2];
    int outputPipe[2];
    // If a pipe fails, pid_, input_ and output_ stay -1: started() is false and the line calls and
    // waitForExit return at once without a result. Close-on-exec leaves the child just the dup2
    // copies; with an inherited write end of its own stdin it would never see end of input.
    if (pipe2(inputPipe, O_CLOEXEC) != 0) return;
    if (pipe2(outputPipe, O_CLOEXEC) != 0) {
        close(inputPipe[0]);
        close(inputPipe[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputPipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, standardErrorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> argumentStorage;
    argumentStorage.push_back(executable.string());
    argumentStorage.insert(argumentStorage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into argumentStorage, so the storage is complete before any pointer is taken; a
    // later push_back could move the strings.
    for (auto& argument : argumentStorage) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    if (posix_spawn(&child, executable.c_str(), &actions, nullptr, argv.data(), environ) == 0) pid_ = child;
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held the child's end of stdout, readLine would never see end of output.
    close(inputPipe[0]);
    close(outputPipe[1]);
    input_ = inputPipe[1];
    output_ = outputPipe[0];
    // A child that stops reading must not kill the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
}

InteractiveChild::~InteractiveChild() {
    closeInput();
    if (output_ >= 0) close(output_);
    // Once status_ is set the child has been reaped and its pid may belong to another process, so
    // it is no longer signalled.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool InteractiveChild::sendLine(const std::string& line) {
    if (input_ < 0) return false;
    std::string text = line + "\n";
    std::size_t written = 0;
    // A pipe may take only part of the text, so the loop goes on from the first unwritten byte.
    while (written < text.size()) {
        ssize_t count = write(input_, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

void InteractiveChild::closeInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
}

std::optional<std::string> InteractiveChild::readLine(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The buffer comes before the pipe and the clock, so a line already received is returned
        // even after end of output. From "ok\nne" this returns "ok" and keeps "ne".
        if (auto newline = buffered_.find('\n'); newline != std::string::npos) {
            std::string line = buffered_.substr(0, newline);
            buffered_.erase(0, newline + 1);
            return line;
        }
        if (outputEnded_ || output_ < 0) return std::nullopt;
        // The deadline is fixed on entry, so partial lines and interrupted polls do not extend the
        // wait. Less than a millisecond left truncates to 0 and counts as expired.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd descriptor{output_, POLLIN, 0};
        int ready = poll(&descriptor, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char chunk[4096];
        ssize_t count = read(output_, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        // End of output and read errors both end the stream; the next pass then returns nothing,
        // and an unfinished last line stays in buffered_.
        if (count <= 0) {
            outputEnded_ = true;
            continue;
        }
        buffered_.append(chunk, static_cast<std::size_t>(count));
    }
}

std::optional<int> InteractiveChild::waitForExit(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return std::nullopt;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
        int raw = 0;
        // WNOHANG keeps the wait bounded by checking about every 10 ms. The status is kept because
        // a pid can be reaped only once; a second call answers from status_.
        pid_t done = waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            status_ = raw;
            break;
        }
        if (done < 0 && errno != EINTR) return std::nullopt;
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!WIFEXITED(*status_)) return std::nullopt;
    return WEXITSTATUS(*status_);
}

std::string InteractiveChild::standardError() const {
    std::ifstream stream(standardErrorFile_);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

}  // namespace orvel::testing
