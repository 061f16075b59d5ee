/*
 * Checks that an atomic write either puts the whole new content in place or leaves the target as
 * it was, without a temporary beside it. Each test has its own temporary directory and a fixed
 * umask, calls writeFileAtomically, and then looks at content, mode and the number of entries in
 * the folder. Harder settings are links planted in the way, a folder without write access, and a
 * reader running alongside the writer. The last test covers the separate removal of old
 * temporaries.
 */
#include "platform/system/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/bytes.h"
#include "support/temporary_directory.h"

namespace orvel::platform {
namespace {

namespace fs = std::filesystem;

// lstat does not follow links, so a link left at the path would show its own mode and not its
// target's. The mask drops the file type and keeps the permission, set-id and sticky bits.
mode_t modeOf(const fs::path& path) {
    struct stat status{};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// A file that cannot be opened reads as empty text, so a test that expects "" also counts the
// folder's entries.
std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Counts hidden files and dangling links too, so a forgotten temporary shows up; it does not
// descend into subfolders.
std::ptrdiff_t entriesIn(const fs::path& folder) { return std::distance(fs::directory_iterator(folder), {}); }

class AtomicFileTest : public ::testing::Test {
protected:
    // The umask belongs to the whole process, so it is fixed here to make the expected modes
    // independent of the caller's environment, and put back in TearDown.
    void SetUp() override { previousUmask_ = ::umask(022); }
    void TearDown() override { ::umask(previousUmask_); }

    testing::TemporaryDirectory directory_;
    // Must stay declared after directory_, whose path its initializer uses: members are
    // initialized in the order of declaration.
    fs::path file_ = directory_.path() / "playback-snapshot.json";

private:
    mode_t previousUmask_ = 0;
};

TEST_F(AtomicFileTest, ANewFileGetsItsModeLessTheUmaskAndAReplacedFileKeepsItsOwn) {
    struct Case {
        NewFileMode newFileMode;
        mode_t expected;
    };
    for (Case c : {Case{NewFileMode::ownerOnly, 0600}, Case{NewFileMode::readableByAll, 0644}}) {
        // Each round needs a new file; otherwise the second would find the 0664 file of the first
        // and keep that mode.
        fs::remove(file_);
        ASSERT_TRUE(writeFileAtomically(file_, bytesFromText("first"), Durability::durable, c.newFileMode));
        EXPECT_EQ(modeOf(file_), c.expected);

        // The umask shapes only a new file: a mode someone chose is kept whole.
        ASSERT_EQ(::chmod(file_.c_str(), 0664), 0);
        ::umask(077);
        // If the umask were applied here, 0664 less 077 would give 0600, which the check for 0664
        // would catch.
        ASSERT_TRUE(writeFileAtomically(file_, bytesFromText("second"), Durability::durable, c.newFileMode));
        ::umask(022);
        EXPECT_EQ(modeOf(file_), 0664u);
        EXPECT_EQ(contentsOf(file_), "second");
        EXPECT_EQ(entriesIn(directory_.path()), 1) << "no temporary is left beside it";
    }
}

TEST_F(AtomicFileTest, BothDurabilitiesWriteTheSameBytes) {
    Bytes bytes(200000);
    // Since 7 is odd, index * 7 runs through all 256 byte values, zero and line breaks included,
    // before it repeats.
    for (std::size_t index = 0; index < bytes.size(); ++index) bytes[index] = static_cast<std::uint8_t>(index * 7);
    for (Durability durability : {Durability::durable, Durability::notDurable}) {
        ASSERT_TRUE(writeFileAtomically(file_, bytes, durability));
        EXPECT_EQ(contentsOf(file_), std::string(bytes.begin(), bytes.end()));
        // Going from 200000 bytes to none shows that nothing of the longer content stays behind.
        ASSERT_TRUE(writeFileAtomically(file_, Bytes{}, durability));
        EXPECT_EQ(contentsOf(file_), "");
        EXPECT_EQ(entriesIn(directory_.path()), 1);
    }
}

TEST_F(AtomicFileTest, ALinkPlantedAtTheTemporaryNameIsNeverWrittenThrough) {
    const fs::path victim = directory_.path() / "victim";
    std::ofstream(victim) << "precious";
    const fs::path notToBeCreated = directory_.path() / "not-to-be-created";
    // Both of these candidate names are taken, so the write has to find another. One link leads to
    // an existing file and one to nothing: following the first would overwrite "victim", following
    // the second would create a file.
    fs::create_symlink(victim, temporaryFileBeside(file_, 0));
    fs::create_symlink(notToBeCreated, temporaryFileBeside(file_, 1));

    ASSERT_TRUE(writeFileAtomically(file_, bytesFromText("new"), Durability::notDurable));
    EXPECT_EQ(contentsOf(file_), "new");
    EXPECT_FALSE(fs::is_symlink(file_));
    EXPECT_EQ(contentsOf(victim), "precious");
    EXPECT_FALSE(fs::exists(notToBeCreated));
    // Names that are not its own are not its to remove.
    EXPECT_TRUE(fs::is_symlink(temporaryFileBeside(file_, 0)));
    EXPECT_TRUE(fs::is_symlink(temporaryFileBeside(file_, 1)));
}

TEST_F(AtomicFileTest, ALinkAtTheFinalNameIsReplacedAndItsTargetLeftAlone) {
    const fs::path victim = directory_.path() / "victim";
    std::ofstream(victim) << "precious";
    // A mode unlike the expected 0600, so that one taken over through the link would be noticed.
    ASSERT_EQ(::chmod(victim.c_str(), 0666), 0);
    fs::create_symlink(victim, file_);
    for (Durability durability : {Durability::durable, Durability::notDurable}) {
        ASSERT_TRUE(writeFileAtomically(file_, bytesFromText("new"), durability));
        EXPECT_FALSE(fs::is_symlink(file_));
        EXPECT_EQ(contentsOf(file_), "new");
        EXPECT_EQ(contentsOf(victim), "precious");
        // Nor is the target's mode taken for the new file.
        EXPECT_EQ(modeOf(file_), 0600u);
        // The write has turned the link into a regular file, so the link is set up again for the
        // next durability.
        fs::remove(file_);
        fs::create_symlink(victim, file_);
    }
}

// Writes as a user who may not write in the folder: root in a child that gives its rights up.
bool writeWithoutWriteAccess(const fs::path& folder, const fs::path& file) {
    // Permission bits do not hold root back, so a chmod is enough only for other users. As root
    // the attempt is made in a child, because setuid gives up the rights for good and the test
    // process still needs its own.
    if (::geteuid() != 0) {
        EXPECT_EQ(::chmod(folder.c_str(), 0555), 0);
        bool written = writeFileAtomically(file, bytesFromText("new"));
        EXPECT_EQ(::chmod(folder.c_str(), 0755), 0);
        return written;
    }
    const uid_t nobody = 65534;
    pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: after setuid the process may no longer change it.
        bool dropped = ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
        ::_exit(dropped && !writeFileAtomically(file, bytesFromText("new")) ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    // Status 0 means that the rights were dropped and the write was refused. Anything else, even a
    // failed drop or a crash, counts as written, which makes the caller's expectation fail.
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(AtomicFileTest, AFailedWriteLeavesTheTargetAsItWasAndNoLitter) {
    EXPECT_FALSE(writeFileAtomically(directory_.path() / "missing-folder" / "file", bytesFromText("x")));
    EXPECT_EQ(entriesIn(directory_.path()), 0);

    // A folder cannot be replaced by a file.
    fs::create_directory(directory_.path() / "busy");
    EXPECT_FALSE(writeFileAtomically(directory_.path() / "busy", bytesFromText("x")));
    EXPECT_TRUE(fs::is_directory(directory_.path() / "busy"));
    EXPECT_EQ(entriesIn(directory_.path()), 1);

    const fs::path folder = directory_.path() / "read-only";
    fs::create_directory(folder);
    // A child without rights must be able to pass through both folders; otherwise the write would
    // fail for a reason other than the one tested.
    ASSERT_EQ(::chmod(directory_.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    const fs::path file = folder / "file";
    ASSERT_TRUE(writeFileAtomically(file, bytesFromText("old"), Durability::durable, NewFileMode::readableByAll));
    EXPECT_FALSE(writeWithoutWriteAccess(folder, file));
    EXPECT_EQ(contentsOf(file), "old");
    EXPECT_EQ(entriesIn(folder), 1);
}

TEST_F(AtomicFileTest, AReaderSeesTheOldOrTheNewContentNeverAMixture) {
    // The contents differ in both letter and length, so a mixed, cut or empty read equals neither.
    const Bytes first(200000, 'a');
    const Bytes second(100000, 'b');
    // Written before the thread starts, so the reader never finds the file missing.
    ASSERT_TRUE(writeFileAtomically(file_, first));
    std::atomic<bool> done = false;
    std::thread writer([&] {
        // Round 0 writes the second content and round 1 the first, so each write changes what the
        // file holds.
        for (int round = 0; round < 60; ++round) writeFileAtomically(file_, round % 2 ? first : second);
        done = true;
    });
    int mixtures = 0;
    while (!done) {
        std::string read = contentsOf(file_);
        if (read != std::string(first.begin(), first.end()) && read != std::string(second.begin(), second.end())) {
            ++mixtures;
        }
    }
    writer.join();
    EXPECT_EQ(mixtures, 0);
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(AtomicFileTest, LeftoverTemporaryFilesOfTheTargetAreRemovedOnceTheyAreOld) {
    const fs::path& folder = directory_.path();
    // A minute beyond the age limit, so that no case depends on the exact boundary.
    const auto old = fs::file_time_type::clock::now() - leftoverTemporaryFileAge - std::chrono::minutes(1);
    // To be removed, a name needs the leading dot, this target's name, ".tmp-" and two numbers
    // joined by a dash, with nothing after them, and the file must be old. Each row that stays
    // breaks one of these conditions.
    const struct {
        const char* name;
        bool old;
        bool removed;
    } cases[] = {
        {".playback-snapshot.json.tmp-4242-0", true, true},
        {".playback-snapshot.json.tmp-1-63", true, true},
        {".playback-snapshot.json.tmp-4242-1", false, false},  // may be a write under way
        {".playback-snapshot.json.tmp-4242", true, false},
        {".playback-snapshot.json.tmp-4242-0e", true, false},
        {".playback-snapshot.json.tmp--0", true, false},
        {"playback-snapshot.json.tmp-4242-0", true, false},
        {".host-heartbeat.txt.tmp-4242-0", true, false},  // another target's
        {"playback-snapshot.json", true, false},
    };
    for (const auto& item : cases) {
        // The unnamed stream is closed at the end of this statement. If it were still open below,
        // its late flush would renew the time that the next line sets back.
        std::ofstream(folder / item.name) << "partial";
        if (item.old) fs::last_write_time(folder / item.name, old);
    }
    // Only regular files are ours.
    fs::create_directory(folder / ".playback-snapshot.json.tmp-7-0");
    fs::create_symlink(folder / "playback-snapshot.json", folder / ".playback-snapshot.json.tmp-7-1");

    removeLeftoverTemporaryFiles(folder / "playback-snapshot.json");

    std::vector<std::string> expected{".playback-snapshot.json.tmp-7-0", ".playback-snapshot.json.tmp-7-1"};
    for (const auto& item : cases) {
        if (!item.removed) expected.push_back(item.name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(folder), expected);
}

}  // namespace
}  // namespace orvel::platform
