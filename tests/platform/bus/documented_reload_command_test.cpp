// The reload command docs/host-contract.md gives host authors, run as written: it must succeed
// whether or not a widget runs, and reach the widget when one does.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/build_identifiers.h"
#include "support/child_process.h"
#include "support/method_call_recorder.h"
#include "support/private_session_bus.h"

namespace orvel::platform {
namespace {

// The shell commands (indented lines, "\" continuing a line) of one section of the host contract.
std::vector<std::string> documentedCommands(const std::string& section) {
    // The path starts at the source directory set by the build, so the working directory does not
    // matter. If the page cannot be opened, the loop does not run and the empty result fails the
    // caller's check.
    std::ifstream stream(std::string(ORVEL_SOURCE_DIR) + "/docs/host-contract.md");
    std::vector<std::string> commands;
    bool inSection = false;
    bool continues = false;
    for (std::string line; std::getline(stream, line);) {
        // Each second-level heading switches the section on or off. Deeper headings start with
        // "###", do not match "## " and so stay part of the section.
        if (line.starts_with("## ")) inSection = line == "## " + section;
        if (!inSection) continue;
        // Prose and blank lines are skipped and also end a continuation, so the next indented line
        // starts a new command.
        if (!line.starts_with("    ")) {
            continues = false;
            continue;
        }
        std::string text = line.substr(4);
        const bool continued = text.ends_with("\\");
        // Joins lines as a shell does, dropping the backslash and the line break: "a \" followed
        // by "b" becomes "a b".
        if (continued) text.pop_back();
        if (continues) {
            // There is a last command to extend, because continues is only true after an indented
            // line was stored.
            commands.back() += text;
        } else {
            commands.push_back(text);
        }
        continues = continued;
    }
    return commands;
}

TEST(DocumentedReloadCommand, SucceedsWithoutAWidgetAndReachesOneThatRuns) {
    static_assert(hostBundleIdentifier == "app.orvel.Orvel", "the page shows the default identifiers");
    const std::vector<std::string> commands = documentedCommands("Asking the widget to rebuild its timelines");
    // A renamed section or changed indentation would leave nothing to run, and the loop would then
    // pass without testing anything.
    ASSERT_FALSE(commands.empty());
    testing::PrivateSessionBus bus;
    for (const std::string& command : commands) {
        // No one owns the widget's name yet, so this is the run without a widget. It must exit
        // with 0 and print no error.
        testing::ChildProcessResult alone = testing::runChildProcess("/bin/sh", {"-c", command});
        EXPECT_EQ(alone.exitStatus, 0) << command << ": " << alone.standardError;
        EXPECT_EQ(alone.standardError, "") << command;

        // Owned only for the rest of this round. The name is given up at the end of the loop body,
        // so the next command also starts without a widget.
        auto widget = bus.ownName(extensionBundleIdentifier);
        ASSERT_TRUE(widget);
        testing::MethodCallRecorder calls(widget->connection());
        testing::ChildProcessResult reached = testing::runChildProcess("/bin/sh", {"-c", command});
        EXPECT_EQ(reached.exitStatus, 0) << command << ": " << reached.standardError;
        auto call = calls.waitForCall();
        ASSERT_TRUE(call) << command;
        EXPECT_EQ(call->member, "ReloadAllTimelines");
        EXPECT_EQ(call->path, "/app/orvel/Orvel/widgets");
    }
}

}  // namespace
}  // namespace orvel::platform
