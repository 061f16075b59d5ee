#include "platform/container/shared_container.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "platform/system/build_identifiers.h"
#include "support/xdg_home.h"

namespace orvel::platform {
namespace {

using testing::TemporaryXdgHome;

mode_t modeOf(const std::filesystem::path& path) {
    struct stat status{};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST(SharedContainerTest, ExistsOnlyWhenItsFolderExistsAndIsNeverCreated) {
    TemporaryXdgHome home;
    EXPECT_FALSE(containerURLForSecurityApplicationGroupIdentifier(appGroupIdentifier));
    EXPECT_FALSE(std::filesystem::exists(home.containerFolder()));
    home.createContainerFolder();
    EXPECT_EQ(containerURLForSecurityApplicationGroupIdentifier(appGroupIdentifier), home.containerFolder());
}

TEST(SharedContainerTest, AFileInTheFolderPlaceOrAnUnsafeNameIsNoContainer) {
    TemporaryXdgHome home;
    std::ofstream(home.containerFolder()) << "not a folder";
    EXPECT_FALSE(containerURLForSecurityApplicationGroupIdentifier(appGroupIdentifier));
    std::filesystem::create_directories(home.dataHome() / "inner");
    for (auto name : {"", ".", "..", "../share", "inner/.."}) {
        EXPECT_FALSE(containerURLForSecurityApplicationGroupIdentifier(name)) << name;
    }
}

TEST(SharedContainerTest, ANewFileIsPrivateAndAReplacedFileKeepsItsMode) {
    TemporaryXdgHome home(TemporaryXdgHome::Container::create);
    auto file = home.containerFolder() / "playback-snapshot.json";
    ASSERT_TRUE(writeFileAtomically(file, bytesFromText("first")));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(readWholeFile(file), bytesFromText("first"));

    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(writeFileAtomically(file, bytesFromText("second")));
    EXPECT_EQ(modeOf(file), 0640u);
    EXPECT_EQ(readWholeFile(file), bytesFromText("second"));
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.containerFolder()), {}), 1);
}

TEST(SharedContainerTest, AFailedWriteLeavesTheTargetAndNoLitter) {
    TemporaryXdgHome home(TemporaryXdgHome::Container::create);
    auto folder = home.containerFolder();
    EXPECT_FALSE(writeFileAtomically(folder / "missing-folder" / "file", bytesFromText("x")));

    // A folder cannot be replaced by a file.
    std::filesystem::create_directory(folder / "busy");
    EXPECT_FALSE(writeFileAtomically(folder / "busy", bytesFromText("x")));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "busy"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST(SharedContainerTest, ReadingMissingFilesAndFoldersGivesNothingAndEmptyFilesGiveEmptyBytes) {
    TemporaryXdgHome home(TemporaryXdgHome::Container::create);
    auto folder = home.containerFolder();
    EXPECT_FALSE(readWholeFile(folder / "missing"));
    EXPECT_FALSE(readWholeFile(folder));
    std::ofstream{folder / "empty"};
    EXPECT_EQ(readWholeFile(folder / "empty"), Bytes{});
}

TEST(SharedContainerTest, AReaderSeesTheOldOrTheNewContentNeverAMixture) {
    TemporaryXdgHome home(TemporaryXdgHome::Container::create);
    auto file = home.containerFolder() / "host-heartbeat.txt";
    const Bytes first(200000, 'a');
    const Bytes second(100000, 'b');
    ASSERT_TRUE(writeFileAtomically(file, first));
    std::atomic<bool> done = false;
    std::thread writer([&] {
        for (int round = 0; round < 60; ++round) writeFileAtomically(file, round % 2 ? first : second);
        done = true;
    });
    int mixtures = 0;
    while (!done) {
        auto read = readWholeFile(file);
        if (!read || (*read != first && *read != second)) ++mixtures;
    }
    writer.join();
    EXPECT_EQ(mixtures, 0);
}

}  // namespace
}  // namespace orvel::platform
