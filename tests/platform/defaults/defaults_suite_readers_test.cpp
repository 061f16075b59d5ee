// Readers that write nothing to the suite's files, what they see of other processes' writes,
// writers in the same process, and suites left by earlier builds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/defaults/defaults_suite.h"
#include "support/xdg_home.h"

namespace orvel::platform {
namespace {

using testing::TemporaryXdgHome;

constexpr std::string_view suiteName = "group.test.readers";

std::int64_t integerOr(const std::optional<DefaultsValue>& value, std::int64_t fallback) {
    const auto* number = value.has_value() ? std::get_if<std::int64_t>(&value.value()) : nullptr;
    return number ? *number : fallback;
}

// Everything a write could change in the suite's folder: which files there are, and each one's
// size, times and bytes.
using FolderState = std::map<std::string, std::tuple<std::int64_t, std::int64_t, std::int64_t, std::string>>;

FolderState folderState(const std::filesystem::path& folder) {
    FolderState state;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        struct stat status{};
        EXPECT_EQ(::lstat(entry.path().c_str(), &status), 0);
        std::ifstream stream(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        state[entry.path().filename().string()] = {status.st_size,
                                                    status.st_mtim.tv_sec * 1000000000 + status.st_mtim.tv_nsec,
                                                    status.st_ctim.tv_sec * 1000000000 + status.st_ctim.tv_nsec,
                                                    std::move(bytes)};
    }
    return state;
}

// Runs SQL on the file in a child process that ends without closing its connection, as a host
// that was killed does: its commits stay in the log, and no process keeps the log's index.
// Called while this process has no connection to the file.
void writeAndDie(const std::filesystem::path& file, const std::string& sql) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* database = nullptr;
        bool written = sqlite3_open(file.c_str(), &database) == SQLITE_OK &&
                       sqlite3_exec(database, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", nullptr, nullptr,
                                    nullptr) == SQLITE_OK &&
                       sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        ::_exit(written ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Runs SQL with SQLite's shell in a process of its own (a child forked from this one would share
// this process's read-only mapping of the index).
// Several commands are run in turn (the shell's dot commands among them); what they print is
// dropped.
void runSqlElsewhere(const std::filesystem::path& file, const std::vector<std::string>& commands) {
    std::vector<const char*> arguments = {"sqlite3", "-bail", file.c_str()};
    for (const std::string& command : commands) arguments.push_back(command.c_str());
    arguments.push_back(nullptr);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int nothing = ::open("/dev/null", O_WRONLY);
        if (nothing >= 0) ::dup2(nothing, STDOUT_FILENO);
        ::execvp("sqlite3", const_cast<char* const*>(arguments.data()));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << commands.back();
}

void runSqlElsewhere(const std::filesystem::path& file, const std::string& sql) {
    runSqlElsewhere(file, std::vector<std::string>{sql});
}

constexpr const char* createTable = "CREATE TABLE defaults (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value);";

// How the suite was left before a process that only reads opens it.
struct LeftSuite {
    const char* name;
    std::function<void(const std::filesystem::path& file)> leave;
};

class DefaultsSuiteReaderTest : public ::testing::TestWithParam<LeftSuite> {};

TEST_P(DefaultsSuiteReaderTest, AProcessThatOnlyReadsWritesNothingToTheSuitesFiles) {
    TemporaryXdgHome home;
    const std::filesystem::path file = DefaultsSuite::fileForSuite(suiteName);
    std::filesystem::create_directories(file.parent_path());
    GetParam().leave(file);
    const FolderState before = folderState(file.parent_path());
    ASSERT_TRUE(before.contains("defaults.sqlite3-wal") && before.contains("defaults.sqlite3-shm"));

    for (int operation = 0; operation < 3; ++operation) {
        std::optional<DefaultsSuite> suite = DefaultsSuite::open(suiteName);
        ASSERT_TRUE(suite);
        EXPECT_EQ(integerOr(suite->objectForKey("number"), 0), 7);
        EXPECT_EQ(suite->stringForKey("text"), "kept");
        EXPECT_EQ(suite->allValues().size(), 2u);
    }
    EXPECT_EQ(folderState(file.parent_path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Suites, DefaultsSuiteReaderTest,
    ::testing::Values(LeftSuite{"ClosedByOurLastWriter",
                                [](const std::filesystem::path&) {
                                    auto suite = DefaultsSuite::open(suiteName);
                                    ASSERT_TRUE(suite->setObject("number", std::int64_t{7}));
                                    ASSERT_TRUE(suite->setObject("text", std::string("kept")));
                                }},
                      LeftSuite{"WithCommitsInTheLogOfAKilledWriter",
                                [](const std::filesystem::path& file) {
                                    writeAndDie(file, std::string(createTable) +
                                                          "INSERT INTO defaults VALUES ('number', 'integer', 7);"
                                                          "INSERT INTO defaults VALUES ('text', 'string', 'kept');");
                                }}),
    [](const ::testing::TestParamInfo<LeftSuite>& info) { return std::string(info.param.name); });

// A reader that builds its own index from the log must still see each commit of another
// process at its next operation, across checkpoints that restart or empty the log.
TEST(DefaultsSuiteReaderTest, AReaderSeesEveryCommitOfAnotherProcessAtItsNextOperation) {
    TemporaryXdgHome home;
    ASSERT_TRUE(DefaultsSuite::open(suiteName)->setObject("number", std::int64_t{0}));
    const std::filesystem::path file = DefaultsSuite::fileForSuite(suiteName);
    EXPECT_EQ(integerOr(DefaultsSuite::open(suiteName)->objectForKey("number"), -1), 0);
    const std::vector<std::string> checkpoints = {"", "PRAGMA wal_checkpoint(PASSIVE);", "PRAGMA wal_checkpoint(RESTART);",
                                                  "PRAGMA wal_checkpoint(TRUNCATE);"};
    for (int number = 1; number <= 12; ++number) {
        runSqlElsewhere(file, "UPDATE defaults SET value = " + std::to_string(number) + " WHERE key = 'number';" +
                                  checkpoints[number % checkpoints.size()]);
        EXPECT_EQ(integerOr(DefaultsSuite::open(suiteName)->objectForKey("number"), -1), number);
    }
}

// Writes by another process, as our writers make them (the log kept, and emptied by the last
// connection to close), between reads here: a reader that builds its own index from the log reads
// all of it at each change, so the log must not keep growing because of the reader's connection.
TEST(DefaultsSuiteReaderTest, ReadsBetweenAnotherProcesssWritesLeaveTheLogShort) {
    TemporaryXdgHome home;
    ASSERT_TRUE(DefaultsSuite::open(suiteName)->setObject("number", std::int64_t{0}));
    const std::filesystem::path file = DefaultsSuite::fileForSuite(suiteName);
    const std::filesystem::path log = file.string() + "-wal";
    std::uintmax_t longestLog = 0;
    for (int number = 1; number <= 60; ++number) {
        EXPECT_EQ(integerOr(DefaultsSuite::open(suiteName)->objectForKey("number"), -1), number - 1);
        runSqlElsewhere(file, {".filectrl persist_wal 1", "PRAGMA journal_size_limit=0",
                               "UPDATE defaults SET value = " + std::to_string(number) + " WHERE key = 'number'"});
        longestLog = std::max(longestLog, std::filesystem::file_size(log));
    }
    EXPECT_EQ(integerOr(DefaultsSuite::open(suiteName)->objectForKey("number"), -1), 60);
    // Each write adds a page of 4 KiB or more: sixty of them, never emptied, make 240 KiB.
    EXPECT_LT(longestLog, 128u * 1024) << "the log grew while this process read between the writes";
}

// While a connection of the process maps the index read-only, no other of the process can
// write: the writer closes the idle readers, and waits for a read in progress.
TEST(DefaultsSuiteReaderTest, WritesSucceedWhileReadersOfTheSameProcessAreOpen) {
    TemporaryXdgHome home;
    ASSERT_TRUE(DefaultsSuite::open(suiteName)->setObject("number", std::int64_t{0}));
    std::optional<DefaultsSuite> heldReader = DefaultsSuite::open(suiteName);
    ASSERT_EQ(integerOr(heldReader->objectForKey("number"), -1), 0);

    std::atomic<bool> writing{true};
    std::atomic<int> failedReads{0};
    std::thread reader([&] {
        std::int64_t seen = 0;
        while (writing.load()) {
            std::int64_t number = integerOr(DefaultsSuite::open(suiteName)->objectForKey("number"), -1);
            if (number < seen) ++failedReads;
            seen = std::max(seen, number);
        }
    });
    constexpr int writes = 200;
    int failedWrites = 0;
    for (int number = 1; number <= writes; ++number) {
        failedWrites += DefaultsSuite::open(suiteName)->setObject("number", std::int64_t{number}) ? 0 : 1;
    }
    writing.store(false);
    reader.join();
    EXPECT_EQ(failedWrites, 0);
    EXPECT_EQ(failedReads.load(), 0) << "a read gave nothing or an older value";
    EXPECT_EQ(integerOr(heldReader->objectForKey("number"), -1), writes) << "the reader held open";
}

// Suites that earlier builds left: in write-ahead log mode, closed by their last connection
// (no log or index) or with commits still in the log. They are read, written and read again
// with nothing lost.
TEST(DefaultsSuiteReaderTest, SuitesLeftByEarlierBuildsAreReadAndWrittenWithNothingLost) {
    const std::string rows = std::string(createTable) + "INSERT INTO defaults VALUES ('number', 'integer', 7);";
    const std::vector<std::pair<const char*, std::function<void(const std::filesystem::path&)>>> cases = {
        {"closed by its last connection",
         [&](const std::filesystem::path& file) {
             sqlite3* database = nullptr;
             ASSERT_EQ(sqlite3_open(file.c_str(), &database), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(database, ("PRAGMA journal_mode=WAL;" + rows).c_str(), nullptr, nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(database);
             ASSERT_FALSE(std::filesystem::exists(file.string() + "-wal"));
         }},
        {"with commits in the log", [&](const std::filesystem::path& file) { writeAndDie(file, rows); }},
    };
    for (const auto& [name, leave] : cases) {
        SCOPED_TRACE(name);
        TemporaryXdgHome home;
        const std::filesystem::path file = DefaultsSuite::fileForSuite(suiteName);
        std::filesystem::create_directories(file.parent_path());
        leave(file);
        EXPECT_EQ(integerOr(DefaultsSuite::open(suiteName)->objectForKey("number"), 0), 7);
        ASSERT_TRUE(DefaultsSuite::open(suiteName)->setObject("text", std::string("added")));
        std::optional<DefaultsSuite> suite = DefaultsSuite::open(suiteName);
        EXPECT_EQ(integerOr(suite->objectForKey("number"), 0), 7);
        EXPECT_EQ(suite->stringForKey("text"), "added");
        EXPECT_EQ(suite->allValues().size(), 2u);
    }
}

}  // namespace
}  // namespace orvel::platform
