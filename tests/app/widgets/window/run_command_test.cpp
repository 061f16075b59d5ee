/*
 * Runs the widgets executable's `run` command as a child process, once for each row of a table of
 * argument lists, and compares the exit status and the text on standard error. Every child gets
 * the same environment without a display, so the outcome depends on the arguments alone.
 */
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/xdg_home.h"

namespace orvel::testing {
namespace {

// Without a display, options that parse reach the display check (status 1); the others are
// usage errors (status 2) with a one-line reason. Nothing else is started either way.
TEST(RunCommand, OptionsAreCheckedBeforeTheDisplay) {
    struct Case {
        std::vector<std::string> arguments;
        int expectedStatus;
        std::string expectedMessage;
    };
    // Values can be refused for their range as well as their form: "0x100" and "5000x100" are well
    // formed but get the same message as "200". The negative X in "-20,40" is accepted as a value,
    // not taken for an option.
    const Case cases[] = {
        {{}, 1, "no display"},
        {{"--family", "systemSmall", "--family", "systemExtraLarge", "--size", "200x180", "--position", "-20,40"}, 1,
         "no display"},
        {{"--family", "small"}, 2, "unknown family \"small\""},
        {{"--family"}, 2, "--family needs a value"},
        {{"--size", "200"}, 2, "--size wants WIDTHxHEIGHT"},
        {{"--size", "0x100"}, 2, "--size wants WIDTHxHEIGHT"},
        {{"--size", "5000x100"}, 2, "--size wants WIDTHxHEIGHT"},
        {{"--size", "100x100", "--size", "100x100"}, 2, "--size given twice"},
        {{"--position", "10;10"}, 2, "--position wants X,Y"},
        {{"--position", "nan,1"}, 2, "--position wants X,Y"},
        {{"--scale", "2"}, 2, "unknown option \"--scale\""},
    };
    TemporaryXdgHome home;
    for (const Case& item : cases) {
        std::string joined;
        for (const std::string& argument : item.arguments) joined += argument + " ";
        SCOPED_TRACE(joined);
        ChildProcessRequest request;
        request.executable = ORVEL_WIDGETS_EXECUTABLE;
        request.arguments = {"run"};
        request.arguments.insert(request.arguments.end(), item.arguments.begin(), item.arguments.end());
        request.environment = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
        ChildProcessResult result = runChildProcess(request);
        EXPECT_EQ(result.exitStatus, item.expectedStatus);
        // A substring is enough, so the program may print more around the reason.
        EXPECT_NE(result.standardError.find(item.expectedMessage), std::string::npos) << result.standardError;
    }
}

}  // namespace
}  // namespace orvel::testing
