/*
 * Tests command lookup and the usage text against a small table whose rows share one recording
 * handler. The handler leaves the name it was called by in a global and returns the number of
 * arguments it got, so each case can check from the status and the name which command ran and with
 * how much.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line/command_line.h"

namespace orvel::app {
namespace {

// Stays empty when no handler ran, which is what the usage and help cases expect.
std::string lastCommand;

int recordCommand(std::string_view command, Arguments arguments) {
    lastCommand = std::string(command);
    // The count leaves out the command name: "snapshot --family systemSmall" gives 2.
    return static_cast<int>(arguments.size());
}

// A bar separates alternative names for one row. A row with an empty usage line can still be
// called but is not listed.
constexpr Command commands[] = {
    {"placeholder|snapshot|timeline", "placeholder|snapshot|timeline [--family F]   answer", recordCommand},
    {"serve", "serve   answer lines", recordCommand},
    {"hidden", "", recordCommand},
};

TEST(CommandTable, EachAlternativeNameRunsItsRowWithTheNameItWasCalledBy) {
    struct Case {
        std::vector<std::string_view> arguments;
        int status;
        std::string command;
    };
    const Case cases[] = {
        {{"placeholder"}, 0, "placeholder"},
        {{"snapshot", "--family", "systemSmall"}, 2, "snapshot"},
        {{"timeline", "x"}, 1, "timeline"},
        {{"serve"}, 0, "serve"},
        {{"hidden"}, 0, "hidden"},
        // Neither part of a name nor the alternatives together name a command.
        {{"place"}, usageExitStatus, ""},
        {{"snapshot|timeline"}, usageExitStatus, ""},
        {{""}, usageExitStatus, ""},
        {{}, usageExitStatus, ""},
        {{"help"}, 0, ""},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.arguments.empty() ? "(none)" : std::string(testCase.arguments.front()));
        // Cleared for each case, or a name from the case before would hide a handler that did not
        // run.
        lastCommand.clear();
        // Captured and dropped, so that usage messages stay out of the test's output.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_EQ(runCommandTable(commands, "usage\n", testCase.arguments), testCase.status);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(lastCommand, testCase.command);
    }
}

TEST(CommandTable, UsageListsTheRowsThatHaveALineInOrder) {
    // The "hidden" row is absent from the expected text.
    EXPECT_EQ(usageText("usage: tool COMMAND\n", commands),
              "usage: tool COMMAND\n  placeholder|snapshot|timeline [--family F]   answer\n  serve   answer lines\n");
}

}  // namespace
}  // namespace orvel::app
