/*
 * Exercises openURL and launchApplication against shell scripts that stand in for the real
 * programs and leave a trace on disk when they run. Launches do not wait for the program, so the
 * tests poll for that trace, and named pipes hold a program back to show that the call returns
 * first.
 */
#include "platform/workspace/workspace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/desktop_entry_stand_in.h"

namespace orvel::platform {
namespace {

namespace fs = std::filesystem;

// A folder first on PATH holding a stand-in xdg-open that records its arguments.
class FakeURLHandler : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so it needs a writable buffer, and the
        // string holds the real folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "orvel-workspace-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        folder = pattern;
        record = folder / "opened.txt";
        const char* oldPath = std::getenv("PATH");
        savedPath = oldPath ? oldPath : "";
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a changed PATH would reach later tests.
        setenv("PATH", savedPath.c_str(), 1);
        fs::remove_all(folder);
    }
    void installHandler(std::string_view body) {
        auto handler = folder / "xdg-open";
        // The temporary stream closes at the end of this statement, so the script is complete
        // before it is made executable. The old PATH stays behind the folder so that the script
        // still finds mv.
        std::ofstream(handler) << "#!/bin/sh\n" << body << "\n";
        ::chmod(handler.c_str(), 0755);
        setenv("PATH", (folder.string() + ":" + savedPath).c_str(), 1);
    }
    // The handler writes the record last, through a rename, so a present file is complete.
    std::string waitForRecord() {
        // Polls for about five seconds at most, 500 times 10 ms; if no record appears, the result
        // is an empty string.
        for (int attempt = 0; attempt < 500 && !fs::exists(record); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ifstream stream(record);
        std::stringstream text;
        text << stream.rdbuf();
        return text.str();
    }

    fs::path folder;
    fs::path record;
    std::string savedPath;
};

TEST_F(FakeURLHandler, TheURLReachesTheHandlerAsOneArgumentWithoutAShell) {
    // printf reuses its format for each value, so one argument gives "1|spotify:|" and a split one
    // would show a higher count.
    installHandler("printf '%s|' \"$#\" \"$@\" > \"$0.tmp\"; mv \"$0.tmp\" \"" + record.string() + "\"");
    EXPECT_TRUE(openURL("spotify:"));
    EXPECT_EQ(waitForRecord(), "1|spotify:|");

    // Without this the next wait would find the old record and return at once.
    fs::remove(record);
    EXPECT_TRUE(openURL("spotify:track:1 ; touch injected $(touch injected2)"));
    EXPECT_EQ(waitForRecord(), "1|spotify:track:1 ; touch injected $(touch injected2)|");
    EXPECT_FALSE(fs::exists("injected"));
    EXPECT_FALSE(fs::exists(folder / "injected"));
}

TEST_F(FakeURLHandler, ReturnsWhileTheHandlerIsStillRunning) {
    // The handler blocks until the test writes to the pipe; waiting for it would never return.
    auto gate = folder / "gate";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    installHandler("read line < \"" + gate.string() + "\"; echo \"$line\" > \"$0.tmp\"; mv \"$0.tmp\" \"" +
                   record.string() + "\"");
    EXPECT_TRUE(openURL("spotify:"));
    EXPECT_FALSE(fs::exists(record));
    // Opening a pipe for writing blocks until a reader has it open, so this line also waits for
    // the handler to start.
    std::ofstream(gate) << "released\n";
    EXPECT_EQ(waitForRecord(), "released\n");
}

TEST_F(FakeURLHandler, NoHandlerIsNotAFailureOfTheCaller) {
    // PATH now holds only the empty test folder, so a real xdg-open on the machine cannot be
    // found.
    setenv("PATH", folder.c_str(), 1);
    EXPECT_FALSE(openURL("spotify:"));
}

TEST(LaunchApplication, StartsTheEntryFoundInTheApplicationFoldersWithoutWaitingForIt) {
    // The program blocks until the test writes to the pipe; waiting for it would never return.
    testing::DesktopEntryStandIn entry("app.orvel.Orvel.desktop", "");
    const fs::path gate = entry.folder() / "gate";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    testing::DesktopEntryStandIn blocking("app.orvel.Blocking.desktop", "read line < \"" + gate.string() + "\"");

    EXPECT_TRUE(launchApplication("app.orvel.Orvel.desktop"));
    EXPECT_TRUE(entry.waitForLaunch());

    EXPECT_TRUE(launchApplication("app.orvel.Blocking.desktop"));
    // The program cannot get past its read before the gate is written, so this check does not
    // depend on timing.
    EXPECT_FALSE(blocking.wasLaunched());
    std::ofstream(gate) << "released\n";
    EXPECT_TRUE(blocking.waitForLaunch());
}

TEST(LaunchApplication, NoSuchEntryLaunchesNothing) {
    // An entry does exist, so the refusals below come from the names asked for. The last one is a
    // path that leads back to this very entry.
    testing::DesktopEntryStandIn other("app.orvel.Other.desktop");
    EXPECT_FALSE(launchApplication("app.orvel.Missing.desktop"));
    EXPECT_FALSE(launchApplication(""));
    EXPECT_FALSE(launchApplication("../applications/app.orvel.Other.desktop"));
    // A launch would happen in the background, so a wrong one needs time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(other.wasLaunched());
}

}  // namespace
}  // namespace orvel::platform
