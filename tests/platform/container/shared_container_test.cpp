/*
 * Checks how the shared container folder is located and how whole files are read from it. Every
 * test has its own temporary XDG home and decides whether the container folder exists there. The
 * lookup gives a path only for a folder that is already present, and reading gives bytes only for
 * a regular file within a size limit. Both answer with an empty optional otherwise.
 */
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
    // Created so that "inner/.." leads to a real folder: the refusal must then come from the name,
    // not from something missing.
    std::filesystem::create_directories(home.dataHome() / "inner");
    for (auto name : {"", ".", "..", "../share", "inner/.."}) {
        EXPECT_FALSE(containerURLForSecurityApplicationGroupIdentifier(name)) << name;
    }
}

TEST(SharedContainerTest, ReadingMissingFilesAndFoldersGivesNothingAndEmptyFilesGiveEmptyBytes) {
    TemporaryXdgHome home(TemporaryXdgHome::Container::create);
    auto folder = home.containerFolder();
    EXPECT_FALSE(readWholeFile(folder / "missing"));
    EXPECT_FALSE(readWholeFile(folder));
    // The unnamed stream creates the file and closes it within the statement.
    std::ofstream{folder / "empty"};
    // An optional that holds zero bytes, unlike the empty optional for a missing file.
    EXPECT_EQ(readWholeFile(folder / "empty"), Bytes{});
}

TEST(SharedContainerTest, OnlyRegularFilesAreReadAndALinkIsFollowedToOne) {
    TemporaryXdgHome home(TemporaryXdgHome::Container::create);
    auto folder = home.containerFolder();
    // Opening a FIFO for reading would wait for a writer that never comes.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(readWholeFile(folder / "fifo"));
    // A device that opens at once and reads as empty, so only its kind tells it from an empty
    // file.
    EXPECT_FALSE(readWholeFile("/dev/null"));

    std::ofstream(folder / "target") << "linked";
    std::filesystem::create_symlink(folder / "target", folder / "to-target");
    std::filesystem::create_symlink(folder / "fifo", folder / "to-fifo");
    std::filesystem::create_symlink(folder / "missing", folder / "dangling");
    EXPECT_EQ(readWholeFile(folder / "to-target"), bytesFromText("linked"));
    // The kind that counts is the target's, not the link's.
    EXPECT_FALSE(readWholeFile(folder / "to-fifo"));
    EXPECT_FALSE(readWholeFile(folder / "dangling"));
}

TEST(SharedContainerTest, AFileLargerThanTheLimitIsNotRead) {
    TemporaryXdgHome home(TemporaryXdgHome::Container::create);
    auto folder = home.containerFolder();
    std::ofstream(folder / "five") << "12345";
    // The limit is inclusive: five bytes pass a limit of 5 and fail a limit of 4.
    EXPECT_EQ(readWholeFile(folder / "five", 5), bytesFromText("12345"));
    EXPECT_FALSE(readWholeFile(folder / "five", 4));

    // Sparse files: they cost no disk, and would cost their whole size in memory if read.
    for (std::uintmax_t size : {std::uintmax_t{maximumReadFileSize} + 1, std::uintmax_t{1} << 30}) {
        SCOPED_TRACE(size);
        auto file = folder / ("sparse-" + std::to_string(size));
        std::ofstream{file};
        std::filesystem::resize_file(file, size);
        // Read with the default limit, which the first size exceeds by a single byte.
        EXPECT_FALSE(readWholeFile(file));
    }
    auto largest = folder / "largest";
    std::ofstream{largest};
    std::filesystem::resize_file(largest, maximumReadFileSize);
    auto read = readWholeFile(largest);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), maximumReadFileSize);
}

}  // namespace
}  // namespace orvel::platform
