#include "platform/container/shared_container.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

TEST(SharedContainerTest, OnlyRegularFilesAreReadAndALinkIsFollowedToOne) {
    TemporaryXdgHome home(TemporaryXdgHome::Container::create);
    auto folder = home.containerFolder();
    // Opening a FIFO for reading would wait for a writer that never comes.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(readWholeFile(folder / "fifo"));
    EXPECT_FALSE(readWholeFile("/dev/null"));

    std::ofstream(folder / "target") << "linked";
    std::filesystem::create_symlink(folder / "target", folder / "to-target");
    std::filesystem::create_symlink(folder / "fifo", folder / "to-fifo");
    std::filesystem::create_symlink(folder / "missing", folder / "dangling");
    EXPECT_EQ(readWholeFile(folder / "to-target"), bytesFromText("linked"));
    EXPECT_FALSE(readWholeFile(folder / "to-fifo"));
    EXPECT_FALSE(readWholeFile(folder / "dangling"));
}

TEST(SharedContainerTest, AFileLargerThanTheLimitIsNotRead) {
    TemporaryXdgHome home(TemporaryXdgHome::Container::create);
    auto folder = home.containerFolder();
    std::ofstream(folder / "five") << "12345";
    EXPECT_EQ(readWholeFile(folder / "five", 5), bytesFromText("12345"));
    EXPECT_FALSE(readWholeFile(folder / "five", 4));

    // Sparse files: they cost no disk, and would cost their whole size in memory if read.
    for (std::uintmax_t size : {std::uintmax_t{maximumReadFileSize} + 1, std::uintmax_t{1} << 30}) {
        SCOPED_TRACE(size);
        auto file = folder / ("sparse-" + std::to_string(size));
        std::ofstream{file};
        std::filesystem::resize_file(file, size);
        EXPECT_FALSE(readWholeFile(file));
    }
    auto largest = folder / "largest";
    std::ofstream{largest};
    std::filesystem::resize_file(largest, maximumReadFileSize);
    auto read = readWholeFile(largest);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), maximumReadFileSize);
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SharedContainerTest, LeftoverTemporaryFilesOfTheTargetAreRemovedOnceTheyAreOld) {
    TemporaryXdgHome home(TemporaryXdgHome::Container::create);
    auto folder = home.containerFolder();
    const auto old = std::filesystem::file_time_type::clock::now() - leftoverTemporaryFileAge - std::chrono::minutes(1);
    const struct {
        const char* name;
        bool old;
        bool removed;
    } cases[] = {
        {".playback-snapshot.json.Ab12Cd", true, true},
        {".playback-snapshot.json.ZZZZZZ", true, true},
        {".playback-snapshot.json.fresh1", false, false},  // may be a write under way
        {".playback-snapshot.json.Ab12C", true, false},
        {".playback-snapshot.json.Ab12Cde", true, false},
        {".playback-snapshot.json.Ab-2Cd", true, false},
        {"playback-snapshot.json.Ab12Cd", true, false},
        {".host-heartbeat.txt.Ab12Cd", true, false},  // another target's
        {"playback-snapshot.json", true, false},
    };
    for (const auto& item : cases) {
        std::ofstream(folder / item.name) << "partial";
        if (item.old) std::filesystem::last_write_time(folder / item.name, old);
    }
    // Only regular files are ours.
    std::filesystem::create_directory(folder / ".playback-snapshot.json.Folder");
    std::filesystem::create_symlink(folder / "playback-snapshot.json", folder / ".playback-snapshot.json.Linked");

    removeLeftoverTemporaryFiles(folder / "playback-snapshot.json");

    std::vector<std::string> expected{".playback-snapshot.json.Folder", ".playback-snapshot.json.Linked"};
    for (const auto& item : cases) {
        if (!item.removed) expected.push_back(item.name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(folder), expected);
}

}  // namespace
}  // namespace orvel::platform
