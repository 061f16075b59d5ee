// The child-process helper every tool test relies on.
#include <gtest/gtest.h>
#include <signal.h>

#include "support/child_process.h"

namespace orvel {
namespace {

using testing::ChildProcessRequest;
using testing::runChildProcess;

// The shell's tee copies 3 MiB to both streams while input is still arriving. That is more than a
// pipe holds by default, so the helper has to write and read both outputs together; doing one
// after the other would block both processes.
TEST(ChildProcessFixtureTest, LargeInputAndOutputOnBothStreamsDoNotDeadlock) {
    std::string input(3 * 1024 * 1024, 'x');
    for (std::size_t index = 0; index < input.size(); index += 97) input[index] = '\n';
    auto result = runChildProcess("/bin/sh", {"-c", "tee /dev/stderr"}, input);
    ASSERT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, input);
    EXPECT_EQ(result.standardError, input);
}

TEST(ChildProcessFixtureTest, EnvironmentChangesExitStatusAndSignalsAreReported) {
    ChildProcessRequest request;
    request.executable = "/bin/sh";
    request.arguments = {"-c", "printf '%s|%s' \"$ORVEL_SET\" \"${HOME-unset}\"; exit 3"};
    // A value of nullopt removes the variable. The shell's ${HOME-unset} prints "unset" just for a
    // variable that does not exist, so an empty HOME would fail here.
    request.environment = {{"ORVEL_SET", "value"}, {"HOME", std::nullopt}};
    auto result = runChildProcess(request);
    EXPECT_EQ(result.standardOutput, "value|unset");
    EXPECT_EQ(result.exitStatus, 3);

    // $$ is the shell's own process id, so the child dies by the signal and has no exit status.
    auto killed = runChildProcess("/bin/sh", {"-c", "kill -TERM $$"});
    EXPECT_FALSE(killed.exitStatus);
    EXPECT_EQ(killed.signal, SIGTERM);

    auto missing = runChildProcess("/nonexistent/program", {});
    // 127 is the shell's status for a command that was not found.
    EXPECT_EQ(missing.exitStatus, 127);
}

TEST(ChildProcessFixtureTest, AChildThatIgnoresItsInputOrHangsIsHandled) {
    // The child exits without reading its 1 MiB of input, so the broken pipe must not fail the
    // run.
    auto ignoring = runChildProcess("/bin/true", {}, std::string(1024 * 1024, 'x'));
    EXPECT_EQ(ignoring.exitStatus, 0);

    ChildProcessRequest request;
    request.executable = "/bin/sleep";
    request.arguments = {"30"};
    request.timeout = std::chrono::milliseconds(200);
    auto hung = runChildProcess(request);
    EXPECT_TRUE(hung.timedOut);
    EXPECT_EQ(hung.signal, SIGKILL);
}

}  // namespace
}  // namespace orvel
