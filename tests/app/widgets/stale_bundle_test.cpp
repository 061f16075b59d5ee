/*
 * Starts the widget executable's serve command as a child process, changes its bundle on disk and
 * checks whether the next request is still answered. Requests go in as one line of JSON each and
 * answers come back as one line each, so a missing line means the process has ended. Snapshot and
 * timeline requests are expected to run the bundle check, placeholder requests are not. Each test
 * gets an answer from the child before it touches the bundle under it, and compares the guard's
 * lines on standard error exactly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bundle/main_bundle.h"
#include "platform/bundle/property_list.h"
#include "platform/system/build_identifiers.h"
#include "support/child_process.h"
#include "support/interactive_child.h"
#include "support/temporary_directory.h"
#include "support/xdg_home.h"

namespace orvel {
namespace {

namespace fs = std::filesystem;

// Answered without a bundle check, so the tests also use it to show that a child still serves
// after its bundle has changed.
constexpr std::string_view placeholderRequest = R"({"request":"placeholder","family":"systemSmall"})";
constexpr std::string_view snapshotRequest = R"({"request":"snapshot","family":"systemMedium"})";
constexpr std::string_view timelineRequest = R"({"request":"timeline","family":"systemLarge"})";

// Three steps up: OrvelWidgets.appex/Contents/MacOS/orvel-widgets loses the file name, then MacOS,
// then Contents, which leaves the bundle folder.
fs::path buildTreeBundle() { return fs::path(ORVEL_WIDGETS_EXECUTABLE).parent_path().parent_path().parent_path(); }

// Builds a whole line for exact comparison, so a change in the guard's prefix, level or wording
// fails the tests.
std::string staleLine(std::string_view level, std::string_view message) {
    return std::string(platform::extensionBundleIdentifier) + " [stale] " + std::string(level) + ": " + std::string(message);
}

// The lines of the guard's logger, in order.
std::vector<std::string> staleLines(const std::string& standardError) {
    std::vector<std::string> lines;
    std::istringstream stream(standardError);
    for (std::string line; std::getline(stream, line);) {
        // Whatever else the child writes to standard error is dropped here and cannot disturb the
        // exact comparisons.
        if (line.find(" [stale] ") != std::string::npos) lines.push_back(line);
    }
    return lines;
}

// The result is dereferenced unchecked, so the path must exist when this is called.
std::uint64_t inodeOf(const fs::path& path) { return *platform::fileSystemFileNumber(path); }

// Writes an Info.plist as an update would: a new file renamed over the old one.
void replaceInfoPlist(const fs::path& bundle, std::string_view buildNumber) {
    auto target = bundle / "Contents" / "Info.plist";
    auto temporary = bundle / "Contents" / "Info.plist.new";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is renamed.
    std::ofstream(temporary) << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
                             << "<key>CFBundleIdentifier</key><string>" << platform::extensionBundleIdentifier
                             << "</string><key>CFBundleVersion</key><string>" << buildNumber
                             << "</string></dict></plist>";
    // Both names are in one folder, so the rename is atomic: a running child reads the old plist
    // or the new one, never half of one.
    fs::rename(temporary, target);
}

// The child is a local of each test body, so it is destroyed before the folders held here.
class StaleBundle : public ::testing::Test {
protected:
    testing::TemporaryXdgHome home{testing::TemporaryXdgHome::Container::create};
    testing::TemporaryDirectory directory;

    // The tests replace and delete bundle files, so they work on a copy and leave the build tree
    // intact. Call it once per test: a second copy would meet existing files and throw.
    fs::path copyBundle() {
        auto bundle = directory.path() / "copy" / "OrvelWidgets.appex";
        fs::create_directories(bundle.parent_path());
        fs::copy(buildTreeBundle(), bundle, fs::copy_options::recursive);
        return bundle;
    }
    // Lies outside the copied bundle, so the log survives when a test removes that bundle.
    fs::path stderrFile() const { return directory.path() / "stderr.txt"; }
};

TEST_F(StaleBundle, InstallPutsTheBundleUnderLibAndLinksTheExecutableIntoBin) {
    // Staged under DESTDIR: the autostart entry's folder is absolute, and the machine's own
    // (/etc/xdg/autostart when the tests run as root) must not be written.
    const fs::path chosenPrefix = directory.path() / "prefix";
    const fs::path stage = directory.path() / "stage";
    testing::ChildProcessRequest request;
    request.executable = ORVEL_CMAKE_COMMAND;
    request.arguments = {"--install", ORVEL_BINARY_DIR, "--prefix", chosenPrefix.string()};
    request.environment = {{"DESTDIR", stage.string()}};
    auto install = testing::runChildProcess(request);
    ASSERT_EQ(install.exitStatus, 0) << install.standardOutput << install.standardError;
    // DESTDIR goes in front of the absolute prefix. relative_path() drops the leading slash,
    // because joining an absolute path would discard the stage: /tmp/t/prefix ends up as
    // stage/tmp/t/prefix.
    const fs::path prefix = stage / chosenPrefix.relative_path();

    auto bundle = prefix / "lib" / "orvel" / "OrvelWidgets.appex";
    auto executable = bundle / "Contents" / "MacOS" / "orvel-widgets";
    EXPECT_TRUE(fs::is_regular_file(executable));
    ASSERT_TRUE(fs::is_symlink(prefix / "bin" / "orvel-widgets"));
    EXPECT_EQ(fs::canonical(prefix / "bin" / "orvel-widgets"), fs::canonical(executable));
    EXPECT_TRUE(fs::read_symlink(prefix / "bin" / "orvel-widgets").is_relative()) << "the prefix can move";

    auto info = platform::readFileContents(bundle / "Contents" / "Info.plist");
    ASSERT_TRUE(info.bytes) << info.failureDescription;
    auto list = platform::propertyListFromData(*info.bytes);
    ASSERT_TRUE(list);
    EXPECT_EQ(platform::dictionaryString(*list, "CFBundleVersion"), platform::configuredBuildNumber);
    EXPECT_EQ(platform::dictionaryString(*list, "CFBundleIdentifier"), platform::extensionBundleIdentifier);
    EXPECT_EQ(platform::dictionaryString(*list, "CFBundleExecutable"), "orvel-widgets");

    // Started through the link, the installed process finds its bundle: another build number in
    // the installed Info.plist ends it at the next snapshot request.
    testing::InteractiveChild serve(prefix / "bin" / "orvel-widgets", {"serve"}, stderrFile());
    ASSERT_TRUE(serve.started());
    // This request runs the check on the untouched bundle, which must answer and log nothing.
    ASSERT_TRUE(serve.sendLine(std::string(snapshotRequest)));
    ASSERT_TRUE(serve.readLine()) << serve.standardError();
    EXPECT_TRUE(staleLines(serve.standardError()).empty()) << serve.standardError();

    // An appended digit always gives a different string: build 42 would become 421.
    std::string otherBuild = std::string(platform::configuredBuildNumber) + "1";
    replaceInfoPlist(bundle, otherBuild);
    ASSERT_TRUE(serve.sendLine(std::string(placeholderRequest)));
    EXPECT_TRUE(serve.readLine()) << "a placeholder request runs no check";
    // The result of sending is not judged; the missing answer and the exit status below are what
    // count.
    serve.sendLine(std::string(snapshotRequest));
    EXPECT_EQ(serve.readLine(), std::nullopt) << "the stale request got an answer";
    EXPECT_EQ(serve.waitForExit(), 0);
    // Only the plist was replaced, so the executable's inode is the same on both sides of the
    // arrow and the build number alone makes the bundle stale.
    auto inode = std::to_string(inodeOf(executable));
    EXPECT_EQ(staleLines(serve.standardError()),
              (std::vector<std::string>{
                  staleLine("default", "bundle replaced: build " + std::string(platform::configuredBuildNumber) + " -> " +
                                           otherBuild + ", inode " + inode + " -> " + inode),
                  staleLine("default", "exiting stale widget process")}));
}

TEST_F(StaleBundle, AnExecutableReplacedByACopyEndsTheProcessAtTheNextTimelineRequest) {
    auto bundle = copyBundle();
    auto executable = bundle / "Contents" / "MacOS" / "orvel-widgets";
    // Must be read before the replacement, while the path still names the file the child is
    // started from.
    auto launchInode = inodeOf(executable);
    testing::InteractiveChild serve(executable, {"serve"}, stderrFile());
    ASSERT_TRUE(serve.started());
    ASSERT_TRUE(serve.sendLine(std::string(timelineRequest)));
    ASSERT_TRUE(serve.readLine()) << serve.standardError();

    // The copy exists beside the original before the rename, so the two must have different
    // inodes. Linux refuses to write into an executable that is running, so it cannot be
    // overwritten in place.
    auto replacement = executable.string() + ".new";
    fs::copy_file(executable, replacement);
    fs::rename(replacement, executable);
    auto currentInode = inodeOf(executable);
    ASSERT_NE(currentInode, launchInode);

    ASSERT_TRUE(serve.sendLine(std::string(placeholderRequest)));
    EXPECT_TRUE(serve.readLine());
    serve.sendLine(std::string(timelineRequest));
    EXPECT_EQ(serve.readLine(), std::nullopt);
    EXPECT_EQ(serve.waitForExit(), 0);
    std::string build(platform::configuredBuildNumber);
    // The reverse of the install test: the build number is equal on both sides and only the inode
    // differs.
    EXPECT_EQ(staleLines(serve.standardError()),
              (std::vector<std::string>{staleLine("default", "bundle replaced: build " + build + " -> " + build + ", inode " +
                                                                 std::to_string(launchInode) + " -> " +
                                                                 std::to_string(currentInode)),
                                        staleLine("default", "exiting stale widget process")}));
}

TEST_F(StaleBundle, ARemovedBundleIsLoggedButDoesNotEndTheProcess) {
    auto bundle = copyBundle();
    testing::InteractiveChild serve(bundle / "Contents" / "MacOS" / "orvel-widgets", {"serve"}, stderrFile());
    ASSERT_TRUE(serve.started());
    // A placeholder answer shows that the child is up before its bundle goes, without running a
    // check.
    ASSERT_TRUE(serve.sendLine(std::string(placeholderRequest)));
    ASSERT_TRUE(serve.readLine());

    // On Linux the running child keeps its mapped executable after the file is unlinked, so it can
    // go on serving.
    fs::remove_all(bundle);
    ASSERT_TRUE(serve.sendLine(std::string(snapshotRequest)));
    EXPECT_TRUE(serve.readLine()) << serve.standardError();
    ASSERT_TRUE(serve.sendLine(std::string(timelineRequest)));
    EXPECT_TRUE(serve.readLine()) << serve.standardError();
    // With no stale exit, the end of input is what ends the child, again with status 0.
    serve.closeInput();
    EXPECT_EQ(serve.waitForExit(), 0);

    auto readFailed = staleLine("error", "Info.plist read failed: " + (bundle / "Contents" / "Info.plist").string() +
                                             ": No such file or directory");
    // One line for each of the two checked requests, and no line about exiting: an unreadable
    // plist does not count as a replaced bundle.
    EXPECT_EQ(staleLines(serve.standardError()), (std::vector<std::string>{readFailed, readFailed}));
}

TEST_F(StaleBundle, AnUnchangedBundleKeepsAnsweringWithoutLogging) {
    auto bundle = copyBundle();
    // Rewritten with the same build number: a new file, but no new build.
    replaceInfoPlist(bundle, platform::configuredBuildNumber);
    testing::InteractiveChild serve(bundle / "Contents" / "MacOS" / "orvel-widgets", {"serve"}, stderrFile());
    for (auto request : {snapshotRequest, timelineRequest, placeholderRequest, snapshotRequest}) {
        ASSERT_TRUE(serve.sendLine(std::string(request)));
        EXPECT_TRUE(serve.readLine()) << request;
    }
    // Now the plist is replaced under the running child. Its own inode changes, but the check
    // compares the build number and the executable's inode, and both stay the same.
    replaceInfoPlist(bundle, platform::configuredBuildNumber);
    ASSERT_TRUE(serve.sendLine(std::string(timelineRequest)));
    EXPECT_TRUE(serve.readLine());
    serve.closeInput();
    EXPECT_EQ(serve.waitForExit(), 0);
    EXPECT_TRUE(staleLines(serve.standardError()).empty()) << serve.standardError();
}

}  // namespace
}  // namespace orvel
