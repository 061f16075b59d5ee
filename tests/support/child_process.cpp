#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern char** environ;

namespace orvel::testing {

namespace {

void closeIfOpen(int& descriptor) {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
}

}  // namespace

ChildProcessResult runChildProcess(const ChildProcessRequest& request) {
    ChildProcessResult result;
    int input[2], output[2], error[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0) {
        result.standardError = "runChildProcess: pipe failed";
        result.exitStatus = 127;
        return result;
    }
    // Built before fork: the child may only call async-signal-safe functions.
    std::vector<std::string> argumentStorage;
    argumentStorage.push_back(request.executable.string());
    argumentStorage.insert(argumentStorage.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argumentStorage) argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::vector<std::string> environmentStorage;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& [changedName, value] : request.environment) replaced = replaced || changedName == name;
        if (!replaced) environmentStorage.emplace_back(text);
    }
    for (const auto& [name, value] : request.environment) {
        if (value) environmentStorage.push_back(name + "=" + *value);
    }
    std::vector<char*> envp;
    for (auto& entry : environmentStorage) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string directory = request.workingDirectory ? request.workingDirectory->string() : std::string();

    pid_t child = ::fork();
    if (child < 0) {
        result.standardError = "runChildProcess: fork failed";
        result.exitStatus = 127;
        return result;
    }
    if (child == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(error[1], STDERR_FILENO);
        ::signal(SIGPIPE, SIG_DFL);
        if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        const char message[] = "runChildProcess: cannot execute the program\n";
        [[maybe_unused]] auto ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    ::close(error[1]);
    int toChild = input[1], fromOutput = output[0], fromError = error[0];
    ::fcntl(toChild, F_SETFL, O_NONBLOCK);
    std::size_t inputWritten = 0;
    if (request.standardInput.empty()) closeIfOpen(toChild);

    auto deadline = std::chrono::steady_clock::now() + request.timeout;
    // Writing to a child that has closed its stdin must not kill us. Ignored for good (not
    // restored), so that calls from several threads cannot undo each other's setting.
    static std::once_flag ignorePipeOnce;
    std::call_once(ignorePipeOnce, [] { ::signal(SIGPIPE, SIG_IGN); });
    char buffer[65536];
    while (fromOutput >= 0 || fromError >= 0) {
        auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0) {
            result.timedOut = true;
            ::kill(child, SIGKILL);
            break;
        }
        pollfd descriptors[3];
        nfds_t count = 0;
        if (fromOutput >= 0) descriptors[count++] = {fromOutput, POLLIN, 0};
        if (fromError >= 0) descriptors[count++] = {fromError, POLLIN, 0};
        if (toChild >= 0) descriptors[count++] = {toChild, POLLOUT, 0};
        int ready = ::poll(descriptors, count, static_cast<int>(std::min<long long>(remaining.count(), 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        for (nfds_t index = 0; index < count; ++index) {
            auto& polled = descriptors[index];
            if (!polled.revents) continue;
            if (polled.fd == toChild) {
                ssize_t written = ::write(toChild, request.standardInput.data() + inputWritten,
                                          request.standardInput.size() - inputWritten);
                if (written > 0) inputWritten += static_cast<std::size_t>(written);
                if ((written < 0 && errno != EAGAIN && errno != EINTR) ||
                    inputWritten == request.standardInput.size()) {
                    closeIfOpen(toChild);
                }
                continue;
            }
            ssize_t received = ::read(polled.fd, buffer, sizeof buffer);
            if (received < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            std::string& target = polled.fd == fromOutput ? result.standardOutput : result.standardError;
            if (received <= 0) {
                closeIfOpen(polled.fd == fromOutput ? fromOutput : fromError);
            } else {
                target.append(buffer, static_cast<std::size_t>(received));
            }
        }
    }
    closeIfOpen(toChild);
    closeIfOpen(fromOutput);
    closeIfOpen(fromError);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

ChildProcessResult runChildProcess(const std::filesystem::path& executable, std::vector<std::string> arguments,
                                   std::string standardInput) {
    ChildProcessRequest request;
    request.executable = executable;
    request.arguments = std::move(arguments);
    request.standardInput = std::move(standardInput);
    return runChildProcess(request);
}

}  // namespace orvel::testing
