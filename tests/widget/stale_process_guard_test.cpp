#include "widget/stale_process_guard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/bundle/main_bundle.h"
#include "platform/system/build_identifiers.h"
#include "support/log_recorder.h"

namespace orvel {
namespace {

// The test program lies in no bundle: its Info.plist does not exist. (The whole guard, on a
// real bundle, is tested through the installed executable in tests/app.)
TEST(StaleProcessGuard, AMissingInfoPlistIsLoggedAndNeverCountsAsAReplacement) {
    testing::LogRecorder log;
    captureLaunchBundleIdentity();
    EXPECT_EQ(launchBuildNumber(), std::nullopt);
    EXPECT_EQ(launchExecutableInode(), platform::fileSystemFileNumber(std::filesystem::canonical("/proc/self/exe")));
    ASSERT_TRUE(log.records().empty()) << "capturing the launch values logs nothing";

    EXPECT_EQ(readBundleBuildNumber(), std::nullopt);
    EXPECT_FALSE(bundleWasReplaced());
    exitIfBundleReplaced();  // returns

    auto records = log.records();
    ASSERT_EQ(records.size(), 3u) << "one line per read of the Info.plist";
    auto infoPath = platform::infoPropertyListPath(platform::mainBundle()).string();
    for (const auto& record : records) {
        EXPECT_EQ(record.subsystem, platform::extensionBundleIdentifier);
        EXPECT_EQ(record.category, "stale");
        EXPECT_EQ(record.level, platform::LogLevel::error);
        EXPECT_EQ(record.message, "Info.plist read failed: " + infoPath + ": No such file or directory");
    }
}

TEST(StaleProcessGuard, TheExecutableInodeIsReadFromTheLaunchPathAtEachCheck) {
    EXPECT_EQ(readExecutableInode(), launchExecutableInode());
    EXPECT_EQ(&launchBuildNumber(), &launchBuildNumber());
}

}  // namespace
}  // namespace orvel
