/*
 * Exercises a settings suite kept as rows of one SQLite table, checking both what the suite's
 * methods return and what really lies on disk. The tests work in a TemporaryXdgHome, put in place
 * before the suite is opened, and look at the file from outside as well: through SQLite directly,
 * through the sqlite3 shell in its own process, and from forked children. Two parameterised groups
 * take a function that prepares or changes the file and run the same checks on each resulting
 * state. The last tests hold locks from a shell process or start many writers at once, to show
 * that nothing is lost or refused under contention.
 */
#include "platform/defaults/defaults_suite.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/build_identifiers.h"
#include "support/environment.h"
#include "support/xdg_home.h"

namespace orvel::platform {
namespace {

using testing::TemporaryXdgHome;

// Also the name of the suite's folder beneath the configuration home; the database in it is
// defaults.sqlite3.
constexpr std::string_view suiteName = "group.test.suite";

// The permission bits alone, without the file type: a regular file whose st_mode is 0100600 gives
// 0600. When stat fails, the zeroed status gives 0 and the expectation has already failed.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat status{};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The stored integer, or `fallback` for anything else (written without dereferencing an
// optional variant, which GCC 12 at -O2 takes for a read of uninitialised memory).
std::int64_t integerOr(const std::optional<DefaultsValue>& value, std::int64_t fallback) {
    // get_if gives null when the variant holds another type, so a stored real or string ends in
    // the fallback just as a missing value does.
    const auto* number = value.has_value() ? std::get_if<std::int64_t>(&value.value()) : nullptr;
    return number ? *number : fallback;
}

// Runs SQL on a suite file directly, as a host in another language would.
void runSql(const std::filesystem::path& file, const std::string& sql) {
    // sqlite3_open creates a missing file, and several cases below rely on that to build a
    // database from nothing. No journal mode is set here, so a file made this way stays in
    // SQLite's default rollback mode.
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &database), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    // The message is still null when the SQL succeeded, and sqlite3_free accepts null.
    sqlite3_free(message);
    sqlite3_close(database);
}

// SQLite's command-line shell on the file, in a process of its own with `input` and `output` as
// its standard streams (-1: this process's). A connection of this process cannot write while
// this process maps the suite's index read-only, as its readers do; and a child forked from it
// would share that mapping.
pid_t startShell(const std::filesystem::path& file, int input, int output, const char* sql = nullptr) {
    // The parent gets the child's id, or -1 when the fork failed, which the callers have to check.
    // A null `sql` ends the argument list early, and the shell then reads its commands from
    // `input`. With -bail it stops at the first statement that fails.
    pid_t child = ::fork();
    if (child == 0) {
        // dup2 makes copies without the close-on-exec flag, so the shell keeps its two standard
        // streams even when the descriptors passed in are closed by exec.
        if (input >= 0) ::dup2(input, STDIN_FILENO);
        if (output >= 0) ::dup2(output, STDOUT_FILENO);
        ::execlp("sqlite3", "sqlite3", "-bail", file.c_str(), sql, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The caller has to collect the child with waitpid.
    return child;
}

// Runs SQL on a suite file from another process, as the host does.
void runSqlElsewhere(const std::filesystem::path& file, const std::string& sql) {
    // Waiting for the shell to exit means its commit is finished, and its connection gone, before
    // the test goes on. A shell that could not be started exits with 127 and fails the expectation
    // below.
    pid_t child = startShell(file, -1, -1, sql.c_str());
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sql;
}

// Writes one value of each type, with the empty and extreme ones among them, and reads them back
// through a second suite object.
TEST(DefaultsSuiteTest, EveryTypeRoundTripsThroughTheFileAndAcrossConnections) {
    TemporaryXdgHome home;
    // The lowest 64-bit integer is written as a subtraction because 9223372036854775808 alone does
    // not fit a signed 64-bit literal. Empty data and the empty string have to come back as
    // values, not as missing keys. The last key would end the statement and drop the table if it
    // were pasted into the SQL text.
    const std::vector<std::pair<std::string, DefaultsValue>> values = {
        {"data", Bytes{0, 1, 2, 255}},
        {"emptyData", Bytes{}},
        {"string", std::string("neutralDark")},
        {"emptyString", std::string()},
        {"date", Date::fromSecondsSince1970(1766000000.25)},
        {"integer", std::int64_t{-9223372036854775807LL - 1}},
        {"real", 2.5},
        {"boolean", true},
        {"key with 'quotes'; DROP TABLE defaults; --", std::string("bound, not spliced")},
    };
    {
        // The block ends the writer before the reader is opened, so the values have to come
        // through the suite's storage and not from the object that wrote them.
        auto writer = DefaultsSuite::open(suiteName);
        ASSERT_TRUE(writer);
        for (const auto& [key, value] : values) ASSERT_TRUE(writer->setObject(key, value)) << key;
    }
    auto reader = DefaultsSuite::open(suiteName);
    ASSERT_TRUE(reader);
    for (const auto& [key, value] : values) {
        auto read = reader->objectForKey(key);
        ASSERT_TRUE(read) << key;
        EXPECT_EQ(*read, value) << key;
        EXPECT_EQ(defaultsTypeName(*read), defaultsTypeName(value)) << key;
    }
    auto all = reader->allValues();
    // The loop above would not notice surplus rows; the count does.
    EXPECT_EQ(all.size(), values.size());
}

TEST(DefaultsSuiteTest, TypedReadsOfAnotherTypeGiveNothing) {
    TemporaryXdgHome home;
    auto suite = DefaultsSuite::open(suiteName);
    ASSERT_TRUE(suite);
    // The same four bytes go in once as a string and once as data, and the same number once as a
    // real and once as a date. Only the stored type can tell the members of each pair apart.
    suite->setObject("string", std::string("text"));
    suite->setObject("data", bytesFromText("text"));
    suite->setObject("real", 1766000000.0);
    suite->setObject("date", Date::fromSecondsSince1970(1766000000.0));

    EXPECT_FALSE(suite->dataForKey("string"));
    EXPECT_FALSE(suite->stringForKey("data"));
    EXPECT_FALSE(suite->dateForKey("real"));  // a heartbeat stored as a number is not a date
    EXPECT_FALSE(suite->dataForKey("missing"));
    EXPECT_EQ(suite->stringForKey("string"), "text");
    EXPECT_EQ(suite->dataForKey("data"), bytesFromText("text"));
    EXPECT_EQ(suite->dateForKey("date"), Date::fromSecondsSince1970(1766000000.0));
}

TEST(DefaultsSuiteTest, RowsWrittenByAHostAreReadByTheirTypeColumn) {
    TemporaryXdgHome home;
    auto suite = DefaultsSuite::open(suiteName);
    ASSERT_TRUE(suite);
    // The INSERT statements below need the file and its table, which this first write creates.
    ASSERT_TRUE(suite->setObject("seed", true));
    runSql(suite->file(),
           "INSERT INTO defaults VALUES ('wholeDate', 'date', 1766000000);"
           "INSERT INTO defaults VALUES ('textAsData', 'data', 'not a blob');"
           "INSERT INTO defaults VALUES ('booleanTwo', 'boolean', 2);"
           "INSERT INTO defaults VALUES ('unknownType', 'dictionary', x'00');"
           "INSERT INTO defaults VALUES ('nullString', 'string', NULL);"
           "INSERT INTO defaults VALUES ('realInteger', 'integer', 1.5);");
    // The value column has no declared type, so SQLite keeps the whole number as an integer
    // instead of turning it into a real. A date has to be readable from either.
    EXPECT_EQ(suite->dateForKey("wholeDate"), Date::fromSecondsSince1970(1766000000.0));
    // In each of these rows the value does not fit the type named beside it, or the type is not
    // one the suite knows. Nothing is converted: 2 does not become true and 1.5 does not become 1.
    for (auto key : {"textAsData", "booleanTwo", "unknownType", "nullString", "realInteger"}) {
        EXPECT_FALSE(suite->objectForKey(key)) << key;
    }
}

TEST(DefaultsSuiteTest, DatesAreStoredAsSecondsSince1970AndReadBackToTheBit) {
    // Dates are held as seconds since 2001; the column keeps counting from 1970, as hosts read it,
    // and a date a host stored there comes back to the bit.
    TemporaryXdgHome home;
    auto suite = DefaultsSuite::open(suiteName);
    ASSERT_TRUE(suite);
    // Neighbouring doubles near 1766000000 are 2^-22 seconds apart, about a quarter of a
    // microsecond, so the fractions here use the precision to its end. nextafter gives the last
    // double below a whole second. 489153600 lies before 2001, 978307200 seconds after 1970, so
    // the count held for it is negative: -489153600.
    for (double secondsSince1970 : {1766000000.25, 1766000000.1234567, std::nextafter(1766065233.0, 0.0), 489153600.0}) {
        ASSERT_TRUE(suite->setObject("heartbeat", Date::fromSecondsSince1970(secondsSince1970)));
        sqlite3* database = nullptr;
        // A separate read-only connection shows the number in the column itself, before the suite
        // has converted it back.
        ASSERT_EQ(sqlite3_open_v2(suite->file().c_str(), &database, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(database, "SELECT value FROM defaults WHERE key = 'heartbeat'", -1, &statement, nullptr);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        // Bit patterns leave no tolerance: a difference in the last place, which an approximate
        // comparison would let through, fails here.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(sqlite3_column_double(statement, 0)),
                  std::bit_cast<std::uint64_t>(secondsSince1970));
        // The statement goes before the connection, because sqlite3_close refuses to close while a
        // statement is still open on it.
        sqlite3_finalize(statement);
        sqlite3_close(database);
        std::optional<Date> read = suite->dateForKey("heartbeat");
        ASSERT_TRUE(read);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(read->secondsSince1970()), std::bit_cast<std::uint64_t>(secondsSince1970));
    }
}

TEST(DefaultsSuiteTest, ReadingNeverCreatesAndTheFirstWriteCreatesPrivateFiles) {
    TemporaryXdgHome home;
    // With the whole configuration folder gone, a folder or file made by a mere read would show up
    // in the exists check below.
    std::filesystem::remove_all(home.configHome());
    auto suite = DefaultsSuite::open(suiteName);
    ASSERT_TRUE(suite);
    EXPECT_EQ(suite->file(), home.defaultsFile(suiteName));
    EXPECT_FALSE(suite->stringForKey("anything"));
    EXPECT_TRUE(suite->allValues().empty());
    EXPECT_FALSE(std::filesystem::exists(home.configHome()));
    EXPECT_TRUE(suite->removeObject("nothing"));  // a write: it may create the file

    ASSERT_TRUE(suite->setObject("key", std::string("value")));
    // The folder is open to its owner alone (0700), and so is the file (0600).
    EXPECT_EQ(modeOf(home.configHome() / std::string(suiteName)), 0700u);
    EXPECT_EQ(modeOf(suite->file()), 0600u);
}

TEST(DefaultsSuiteTest, AnotherProcessCreatingTheFileLaterIsSeen) {
    TemporaryXdgHome home;
    auto reader = DefaultsSuite::open(suiteName);
    ASSERT_TRUE(reader);
    // Reads while there is no file, so the suite object has already met the missing database once.
    // It has to look again at its next operation instead of remembering the absence.
    EXPECT_FALSE(reader->stringForKey("key"));
    auto writer = DefaultsSuite::open(suiteName);
    ASSERT_TRUE(writer->setObject("key", std::string("late")));
    EXPECT_EQ(reader->stringForKey("key"), "late");
}

TEST(DefaultsSuiteTest, TheStoredSchemaIsExactlyTheAgreedTable) {
    TemporaryXdgHome home;
    auto suite = DefaultsSuite::open(suiteName);
    ASSERT_TRUE(suite->setObject("key", std::int64_t{1}));
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open_v2(suite->file().c_str(), &database, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // SQLite keeps the text of the CREATE TABLE statement, so the comparison below pins the column
    // order, the constraints and even the spacing. The index behind the primary key is listed with
    // another type and does not turn up in this query.
    sqlite3_prepare_v2(database, "SELECT sql FROM sqlite_master WHERE type = 'table'", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                 "CREATE TABLE defaults (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value)");
    // A second row would mean a further table in the file.
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    // Write-ahead logging is recorded in the database file itself, which is why this unrelated
    // connection sees the mode the suite chose.
    sqlite3_prepare_v2(database, "PRAGMA journal_mode", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    sqlite3_finalize(statement);
    sqlite3_close(database);
}

// A process keeps its reading connection between operations; each case changes the file behind
// it, and the next open must read what a fresh connection would.
struct ChangeBehindAKeptConnection {
    // Used as the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* name;
    // Runs after the process has written and read the suite, with the path of its database file.
    std::function<void(const std::filesystem::path& file)> change;
    std::optional<std::int64_t> expected;  // the value read next; nothing: no value
    // False when the next open has to refuse the file; the test then ends without looking at the
    // value.
    bool opens = true;
};

class DefaultsSuiteKeptConnectionTest : public ::testing::TestWithParam<ChangeBehindAKeptConnection> {};

TEST_P(DefaultsSuiteKeptConnectionTest, TheNextOpenReadsWhatAReopenWould) {
    TemporaryXdgHome home;
    ASSERT_TRUE(DefaultsSuite::open(suiteName)->setObject("number", std::int64_t{1}));
    const std::filesystem::path file = DefaultsSuite::fileForSuite(suiteName);
    // The first read leaves a connection behind and the second goes through it. Without them the
    // change would meet a fresh connection and the test would show nothing about a kept one.
    for (int read = 0; read < 2; ++read) EXPECT_EQ(integerOr(DefaultsSuite::open(suiteName)->objectForKey("number"), 0), 1);
    GetParam().change(file);
    std::optional<DefaultsSuite> suite = DefaultsSuite::open(suiteName);
    ASSERT_EQ(suite.has_value(), GetParam().opens);
    if (!suite) return;
    std::optional<DefaultsValue> value = suite->objectForKey("number");
    // Presence is checked on its own, because the fallback 0 alone could not tell a missing row
    // from one of another type.
    EXPECT_EQ(value.has_value(), GetParam().expected.has_value());
    if (GetParam().expected) {
        EXPECT_EQ(integerOr(value, 0), *GetParam().expected);
    }
}

void replaceWithSuiteHolding(const std::filesystem::path& file, std::int64_t number) {
    // The new database is finished and closed under another name and then renamed over the old
    // one. The path leads to a different file from one moment to the next, while a connection
    // opened earlier still refers to the old file.
    const std::filesystem::path other = file.string() + ".other";
    runSql(other, "CREATE TABLE defaults (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value);"
                  "INSERT INTO defaults VALUES ('number', 'integer', " + std::to_string(number) + ")");
    std::filesystem::rename(other, file);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DefaultsSuiteKeptConnectionTest,
    ::testing::Values(
        ChangeBehindAKeptConnection{"WrittenByAnotherConnection",
                                    [](const std::filesystem::path& file) {
                                        // Run in the shell because this process has already read
                                        // the suite, and its readers would keep a connection of
                                        // its own from writing.
                                        runSqlElsewhere(file, "UPDATE defaults SET value = 2 WHERE key = 'number'");
                                    },
                                    2},
        ChangeBehindAKeptConnection{"ReplacedByAnotherSuite",
                                    [](const std::filesystem::path& file) { replaceWithSuiteHolding(file, 3); }, 3},
        ChangeBehindAKeptConnection{"Removed",
                                    [](const std::filesystem::path& file) {
                                        // The log and its index go together with the database. A
                                        // suite without a file can still be opened, as the default
                                        // of `opens` expects, and merely holds no value.
                                        for (const char* suffix : {"", "-wal", "-shm"}) {
                                            std::filesystem::remove(file.string() + suffix);
                                        }
                                    },
                                    std::nullopt},
        ChangeBehindAKeptConnection{"ReplacedByALink",
                                    [](const std::filesystem::path& file) {
                                        // The target is a sound suite holding 4, so a refusal can
                                        // only come from the link and not from what it leads to.
                                        replaceWithSuiteHolding(file.string() + ".target", 4);
                                        // create_symlink fails when something already has the
                                        // name, so the database has to be removed first.
                                        std::filesystem::remove(file);
                                        std::filesystem::create_symlink(file.string() + ".target", file);
                                    },
                                    std::nullopt, false},
        ChangeBehindAKeptConnection{"TableReplacedByAForeignOne",
                                    [](const std::filesystem::path& file) {
                                        // The path still leads to the same file and only the table
                                        // in it has changed, so comparing the file's identity
                                        // would not reveal this. The table's columns have to be
                                        // looked at again.
                                        runSqlElsewhere(file, "DROP TABLE defaults; CREATE TABLE defaults (key TEXT PRIMARY "
                                                     "KEY, type TEXT, value, extra)");
                                    },
                                    std::nullopt, false}),
    [](const ::testing::TestParamInfo<ChangeBehindAKeptConnection>& info) { return std::string(info.param.name); });

TEST(DefaultsSuiteTest, UnsafeSuiteNamesAreRefused) {
    TemporaryXdgHome home;
    // The last name is given its length, 8, because the literal alone would end at the zero byte
    // and leave the harmless name \"nul\". The name x..y is refused too, although its dots do not
    // form a path component of their own.
    const std::vector<std::string> names = {"", ".", "..", "a/b", "../escape", "x..y", std::string("nul\0byte", 8)};
    for (const auto& name : names) {
        EXPECT_FALSE(DefaultsSuite::open(name)) << name;
        EXPECT_TRUE(DefaultsSuite::fileForSuite(name).empty()) << name;
    }
    // Single dots between the parts of a name are allowed, so the refusals above are not aimed at
    // dots as such.
    EXPECT_TRUE(DefaultsSuite::open("group.app.orvel.Orvel"));
}

// One thing that can lie at the suite's path without being usable. `make` is called with the
// parent folder in place and nothing at the path yet; as a plain function pointer it takes only
// lambdas without captures.
struct UnusableFile {
    const char* description;
    void (*make)(const std::filesystem::path& file);
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const UnusableFile& value, std::ostream* os) { *os << value.description; }

// Everything in the suite's folder, by name: a file's bytes, a link's target, or its kind. Equal
// before and after means nothing was changed, created or switched (a journal mode is in the
// file's header, and a -wal or -shm file would be a new name).
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        std::string& described = contents[item.path().filename().string()];
        // Links are asked about first, because is_regular_file follows them and would describe a
        // link to a suite by its target's bytes.
        if (item.is_symlink()) {
            described = "link to " + std::filesystem::read_symlink(item.path()).string();
        } else if (item.is_regular_file()) {
            // Only regular files are opened. Opening a FIFO for reading would block until some
            // process opened it for writing.
            std::ifstream stream(item.path(), std::ios::binary);
            described = "file: " + std::string(std::istreambuf_iterator<char>(stream), {});
        } else {
            described = item.is_directory() ? "folder" : "other";
        }
    }
    return contents;
}

class DefaultsSuiteUnusableFileTest : public ::testing::TestWithParam<UnusableFile> {};

// The unusable thing is there before the suite is opened, so the open itself has to refuse it.
TEST_P(DefaultsSuiteUnusableFileTest, CannotBeOpenedAndIsLeftAlone) {
    TemporaryXdgHome home;
    auto file = home.defaultsFile(suiteName);
    std::filesystem::create_directories(file.parent_path());
    GetParam().make(file);
    const auto before = folderContents(file.parent_path());
    EXPECT_FALSE(DefaultsSuite::open(suiteName));
    EXPECT_EQ(folderContents(file.parent_path()), before);
}

// The file appears after the suite was opened (when there was none yet): the first write
// looks at it before it changes anything, and refuses.
TEST_P(DefaultsSuiteUnusableFileTest, AWriteRefusesItAndLeavesItAlone) {
    TemporaryXdgHome home;
    auto file = home.defaultsFile(suiteName);
    std::filesystem::create_directories(file.parent_path());
    // Opened while the path is still empty, which succeeds; the suite object therefore exists
    // before it meets the unusable file.
    auto suite = DefaultsSuite::open(suiteName);
    ASSERT_TRUE(suite);
    GetParam().make(file);
    const auto before = folderContents(file.parent_path());
    EXPECT_FALSE(suite->setObject("key", std::string("value")));
    // The second way of writing has to refuse as well, although its callback would supply a value.
    EXPECT_FALSE(suite->modifyAtomically("key", [](auto) { return DefaultsValue(std::string("value")); }));
    // In the case with the link to a suite, the target does hold a row for this key, so reading
    // through the link would return its text.
    EXPECT_FALSE(suite->stringForKey("key"));
    EXPECT_EQ(folderContents(file.parent_path()), before);
}

// Makes `file` a link to a name in the same folder. The target need not exist, which the case with
// the missing file uses.
void linkTo(const std::filesystem::path& file, std::string_view targetName) {
    std::filesystem::create_symlink(file.parent_path() / std::string(targetName), file);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DefaultsSuiteUnusableFileTest,
    ::testing::Values(
        UnusableFile{"not a database", [](const std::filesystem::path& file) { std::ofstream(file) << "hello, I am text"; }},
        UnusableFile{"a database without the table",
                     [](const std::filesystem::path& file) { runSql(file, "CREATE TABLE other (x)"); }},
        UnusableFile{"a table without the columns",
                     [](const std::filesystem::path& file) { runSql(file, "CREATE TABLE defaults (name, v)"); }},
        // Tables of the name with the three columns, but of another schema: INSERT OR REPLACE
        // fails on them or does not replace by key.
        UnusableFile{"a defaults table keyed by integer",
                     [](const std::filesystem::path& file) {
                         // An INTEGER PRIMARY KEY column accepts only integers, so a row with a
                         // text key fails with a type mismatch.
                         runSql(file, "CREATE TABLE defaults (key INTEGER PRIMARY KEY, type TEXT NOT NULL, value);"
                                      "INSERT INTO defaults VALUES (1, 'string', 'theirs')");
                     }},
        UnusableFile{"a defaults table with a fourth column",
                     [](const std::filesystem::path& file) {
                         // The fourth column allows no NULL and has no default, so an insert that
                         // fills only the three known columns fails.
                         runSql(file, "CREATE TABLE defaults (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value, "
                                      "owner TEXT NOT NULL)");
                     }},
        UnusableFile{"a defaults table without a primary key",
                     [](const std::filesystem::path& file) { runSql(file, "CREATE TABLE defaults (key TEXT, type TEXT, value)"); }},
        UnusableFile{"a view named defaults",
                     [](const std::filesystem::path& file) {
                         // Selecting from the view works and its columns have the right names, but
                         // SQLite does not allow inserts into a view without a trigger.
                         runSql(file, "CREATE TABLE other (key TEXT PRIMARY KEY, type TEXT, value);"
                                      "CREATE VIEW defaults AS SELECT key, type, value FROM other");
                     }},
        UnusableFile{"a folder in the file's place",
                     [](const std::filesystem::path& file) { std::filesystem::create_directory(file); }},
        UnusableFile{"a FIFO in the file's place",
                     [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        // Writing through a link would turn its target into a database.
        UnusableFile{"a link to an empty file",
                     [](const std::filesystem::path& file) {
                         // The temporary stream creates the file and closes it at once. An empty
                         // file at the suite's own path is accepted, as a later test shows, so
                         // here the link is what is refused.
                         std::ofstream{file.parent_path() / "empty"};
                         linkTo(file, "empty");
                     }},
        UnusableFile{"a link to a missing file", [](const std::filesystem::path& file) { linkTo(file, "missing"); }},
        UnusableFile{"a link to a suite",
                     [](const std::filesystem::path& file) {
                         // The linked suite has the right table and a row, so nothing but the link
                         // speaks against it.
                         runSql(file.parent_path() / "suite.sqlite3",
                                "CREATE TABLE defaults (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value);"
                                "INSERT INTO defaults VALUES ('key', 'string', 'linked')");
                         linkTo(file, "suite.sqlite3");
                     }}),
    [](const auto& info) {
        // Turns the description into a test name GoogleTest accepts: \"a FIFO in the file's
        // place\" becomes a_FIFO_in_the_file_s_place. Two descriptions that differ only in
        // punctuation would collide, and the names have to be unique.
        std::string name = info.param.description;
        for (char& character : name) {
            // The cast matters where char is signed: isalnum is undefined for negative values
            // other than EOF.
            if (!std::isalnum(static_cast<unsigned char>(character))) character = '_';
        }
        return name;
    });

TEST(DefaultsSuiteTest, OurTableInRollbackModeOrWithTheColumnsReorderedIsUsed) {
    // The second table has its columns in another order, names in another case and no NOT NULL.
    // SQLite compares column names without regard to case, and the key is still a text primary
    // key, so replacing by key works.
    for (const char* create : {"CREATE TABLE defaults (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value)",
                               "CREATE TABLE defaults (value BLOB, Type TEXT, KEY text PRIMARY KEY)"}) {
        SCOPED_TRACE(create);
        TemporaryXdgHome home;
        auto file = home.defaultsFile(suiteName);
        std::filesystem::create_directories(file.parent_path());
        // Leaves the file in rollback mode, since runSql sets no journal mode; the suite has to
        // take such a file as it is.
        runSql(file, create);
        auto suite = DefaultsSuite::open(suiteName);
        ASSERT_TRUE(suite);
        EXPECT_TRUE(suite->setObject("key", std::string("value")));
        EXPECT_EQ(DefaultsSuite::open(suiteName)->stringForKey("key"), "value");
    }
}

// A configuration folder kept elsewhere through a link (dotfiles) is not a link at the file.
TEST(DefaultsSuiteTest, ALinkedConfigurationFolderIsUsable) {
    TemporaryXdgHome home;
    const auto elsewhere = home.home() / "dotfiles" / "config";
    std::filesystem::create_directories(elsewhere);
    // remove deletes a folder only when it is empty and throws otherwise, so the name has to be
    // freed before anything is written beneath it.
    std::filesystem::remove(home.configHome());
    std::filesystem::create_directory_symlink(elsewhere, home.configHome());
    auto suite = DefaultsSuite::open(suiteName);
    ASSERT_TRUE(suite);
    ASSERT_TRUE(suite->setObject("key", std::string("value")));
    EXPECT_EQ(DefaultsSuite::open(suiteName)->stringForKey("key"), "value");
    // Looks through the real path and not through the link, to show that the file landed in the
    // linked folder.
    EXPECT_TRUE(std::filesystem::is_regular_file(elsewhere / std::string(suiteName) / "defaults.sqlite3"));
}

// Stored by another writer, beyond the limit: refused by SQLite before anything is loaded. The
// other rows, before and after it, are still read and listed.
TEST(DefaultsSuiteTest, AValueLongerThanTheLimitReadsAsMissing) {
    TemporaryXdgHome home;
    auto file = home.defaultsFile(suiteName);
    std::filesystem::create_directories(file.parent_path());
    // The rows sit right at the boundary: `longest` has exactly the limit and is readable, while
    // `longData` and `longText` have one byte more. The cast makes text out of the blob, so both
    // kinds of value are covered.
    const std::string limit = std::to_string(maximumDefaultsValueSize);
    runSql(file, "CREATE TABLE defaults (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value);"
                 "INSERT INTO defaults VALUES ('a', 'string', 'first');"
                 "INSERT INTO defaults VALUES ('longData', 'data', zeroblob(" + limit + " + 1));"
                 "INSERT INTO defaults VALUES ('longest', 'data', zeroblob(" + limit + "));"
                 "INSERT INTO defaults VALUES ('longText', 'string', CAST(zeroblob(" + limit + " + 1) AS TEXT));"
                 "INSERT INTO defaults VALUES ('z', 'string', 'last')");
    auto suite = DefaultsSuite::open(suiteName);
    ASSERT_TRUE(suite);
    EXPECT_FALSE(suite->objectForKey("longData"));
    EXPECT_FALSE(suite->objectForKey("longText"));
    // With the empty fallback, a missing value fails as size 0 instead of being dereferenced.
    EXPECT_EQ(suite->dataForKey("longest").value_or(Bytes{}).size(), maximumDefaultsValueSize);
    EXPECT_EQ(suite->stringForKey("z"), "last");
    std::vector<std::string> keys;
    for (const auto& [key, value] : suite->allValues()) keys.push_back(key);
    // Of the five rows, the two that are too long are left out. The listing neither stops at them
    // nor fails, and the others come in the order of their keys.
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "longest", "z"}));
    // What could not be read back is not written.
    EXPECT_FALSE(suite->setObject("tooLong", Bytes(maximumDefaultsValueSize + 1)));
    EXPECT_FALSE(suite->objectForKey("tooLong"));
}

TEST(DefaultsSuiteTest, AnEmptyFileLeftByAnInterruptedFirstWriteStillWorks) {
    TemporaryXdgHome home;
    auto file = home.defaultsFile(suiteName);
    std::filesystem::create_directories(file.parent_path());
    // Creates a file of zero bytes, which SQLite takes for an empty database and not for a damaged
    // one.
    std::ofstream{file};
    auto suite = DefaultsSuite::open(suiteName);
    // A second object, opened before the table exists, has to find the value once the first one
    // has written it.
    auto otherReader = DefaultsSuite::open(suiteName);
    ASSERT_TRUE(suite);
    ASSERT_TRUE(otherReader);
    EXPECT_FALSE(suite->stringForKey("key"));
    EXPECT_FALSE(otherReader->stringForKey("key"));
    ASSERT_TRUE(suite->setObject("key", std::string("value")));
    EXPECT_EQ(DefaultsSuite::open(suiteName)->stringForKey("key"), "value");
    EXPECT_EQ(otherReader->stringForKey("key"), "value");
}

TEST(DefaultsSuiteTest, TheStandardSuiteIsNamedByTheExtension) {
    TemporaryXdgHome home;
    // Unlike open, this gives a suite directly and not an optional, so there is nothing to check
    // before using it.
    auto suite = DefaultsSuite::standard();
    EXPECT_EQ(suite.name(), extensionBundleIdentifier);
    ASSERT_TRUE(suite.setObject("key", true));
    EXPECT_TRUE(std::filesystem::exists(home.defaultsFile(extensionBundleIdentifier)));
}

TEST(DefaultsSuiteTest, ModifyAtomicallyReadsChangesAndDeletes) {
    TemporaryXdgHome home;
    auto suite = DefaultsSuite::open(suiteName);
    // Starts as true, so the check below fails both when the callback finds a value and when it is
    // never called.
    bool sawValue = true;
    ASSERT_TRUE(suite->modifyAtomically("counter", [&](std::optional<DefaultsValue> current) {
        sawValue = current.has_value();
        return std::optional<DefaultsValue>(std::int64_t{1});
    }));
    EXPECT_FALSE(sawValue);
    ASSERT_TRUE(suite->modifyAtomically("counter", [&](const std::optional<DefaultsValue>& current) {
        // The first value was 1, so the result is 2. If the callback were given nothing, the
        // fallback would lead to -999999, which cannot be mistaken for a proper count.
        return std::optional<DefaultsValue>(integerOr(current, -1000000) + 1);
    }));
    EXPECT_EQ(suite->objectForKey("counter"), DefaultsValue(std::int64_t{2}));
    // An empty result from the callback deletes the row instead of storing an empty value.
    ASSERT_TRUE(suite->modifyAtomically("counter", [](auto) { return std::optional<DefaultsValue>(); }));
    EXPECT_FALSE(suite->objectForKey("counter"));
}

TEST(DefaultsSuiteTest, AChangeThatThrowsLeavesTheValueAndTheSuiteUsable) {
    TemporaryXdgHome home;
    auto suite = DefaultsSuite::open(suiteName);
    suite->setObject("key", std::string("before"));
    // The exception reaches the caller unchanged, but the transaction around the callback must not
    // outlive it. The write further down would otherwise meet a lock that is still held.
    EXPECT_THROW(suite->modifyAtomically("key",
                                         [](auto) -> std::optional<DefaultsValue> { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_EQ(suite->stringForKey("key"), "before");
    EXPECT_TRUE(suite->setObject("key", std::string("after")));
    EXPECT_EQ(DefaultsSuite::open(suiteName)->stringForKey("key"), "after");
}

// Six threads add 1 forty times each, so the counter has to end at 240.
TEST(DefaultsSuiteTest, ConcurrentModificationsFromManyConnectionsLoseNothing) {
    TemporaryXdgHome home;
    constexpr int threads = 6;
    constexpr int incrementsEach = 40;
    std::vector<std::thread> workers;
    for (int thread = 0; thread < threads; ++thread) {
        workers.emplace_back([] {
            // Each worker opens its own suite object instead of sharing one across threads.
            auto suite = DefaultsSuite::open(suiteName);
            for (int index = 0; index < incrementsEach; ++index) {
                // Reading and writing have to be one transaction: if two threads both read 5 and
                // then wrote, both would store 6 and an increment would be gone. A failed
                // assertion only leaves this lambda, so that worker stops early and the final
                // count falls short.
                ASSERT_TRUE(suite->modifyAtomically("counter", [](const std::optional<DefaultsValue>& current) {
                    return std::optional<DefaultsValue>(integerOr(current, 0) + 1);
                }));
            }
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(DefaultsSuite::open(suiteName)->objectForKey("counter"),
              DefaultsValue(std::int64_t{threads * incrementsEach}));
}

// Processes lock through fcntl, unlike connections inside one process: check that path too.
TEST(DefaultsSuiteTest, ConcurrentModificationsFromManyProcessesLoseNothing) {
    TemporaryXdgHome home;
    // Creates the suite and the row before the processes start, so this test is about increments
    // alone; creation by many processes at once has a test of its own.
    ASSERT_TRUE(DefaultsSuite::open(suiteName)->setObject("counter", std::int64_t{0}));
    constexpr int processes = 8;
    constexpr int incrementsEach = 100;
    std::vector<pid_t> children;
    for (int process = 0; process < processes; ++process) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, which runs no destructors. Its copy of `home` therefore
        // cannot act on the folder that the parent and the other children still use.
        if (child == 0) {
            auto suite = DefaultsSuite::open(suiteName);
            int failures = 0;
            for (int index = 0; index < incrementsEach; ++index) {
                bool done = suite && suite->modifyAtomically("counter", [](const std::optional<DefaultsValue>& current) {
                    // The row exists from the start, so the fallback is never expected. One
                    // increment that found nothing would throw the total off by about a million
                    // instead of passing for a small loss.
                    return std::optional<DefaultsValue>(integerOr(current, -1000000) + 1);
                });
                // Counted instead of asserted, because the parent cannot see a child's test
                // failures; it only gets the exit status.
                failures += done ? 0 : 1;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    // Collects all the children before the total is read: 8 processes with 100 increments each
    // make 800.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child's transaction failed";
    }
    EXPECT_EQ(DefaultsSuite::open(suiteName)->objectForKey("counter"),
              DefaultsValue(std::int64_t{processes * incrementsEach}));
}

// Another process holding the suite locked, as long as the parent lets it: `sql` is run in one
// connection that stays open until release().
class LockingProcess {
public:
    // Returns only when the shell has reported that its SQL ran, or has ended without doing so.
    // The caller has to check locked() before it relies on the lock.
    LockingProcess(const std::filesystem::path& file, const std::string& sql) {
        int commands[2], answers[2];
        // With close-on-exec the shell does not inherit the parent's ends of the pipes. If it kept
        // the writing end of its own input, it would never see that input end. When a pipe cannot
        // be made, locked() stays false.
        if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) return;
        // No SQL is passed as an argument, so the shell takes its commands from the pipe and keeps
        // its connection open between them. The parent then closes the shell's ends; with its own
        // copy of the answering end open, the read below would not return when the shell exits.
        child_ = startShell(file, commands[0], answers[1]);
        ::close(commands[0]);
        ::close(answers[1]);
        commands_ = commands[1];
        // The marker is selected after `sql`, so its arrival proves that the statements before it
        // succeeded and the lock is held.
        const std::string script = sql + ";\nSELECT 'locked';\n";
        (void)!::write(commands_, script.data(), script.size());
        // The shell stops at the first failing statement, and then never answers.
        std::string output;
        char character;
        while (output.find("locked\n") == std::string::npos && ::read(answers[0], &character, 1) == 1) {
            output += character;
        }
        locked_ = output.find("locked\n") != std::string::npos;
        ::close(answers[0]);
    }
    // Ends the shell even when a failed assertion leaves the test early.
    ~LockingProcess() { release(); }
    bool locked() const { return locked_; }
    void release() {
        // COMMIT gives up the lock and closing the pipe ends the shell's input, upon which it
        // exits. The close has to come before the wait: the shell would otherwise go on waiting
        // for commands while this process waited for the shell.
        if (commands_ >= 0) {
            (void)!::write(commands_, "COMMIT;\n", 8);
            ::close(commands_);
        }
        // Resetting both members makes a second call do nothing, which the destructor needs after
        // an explicit release().
        commands_ = -1;
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
        child_ = -1;
    }

private:
    // Stays -1 when no shell was started, and a failed fork stores the same value, so release()
    // waits for real children only.
    pid_t child_ = -1;
    int commands_ = -1;
    bool locked_ = false;
};

// A busy suite is waited for or read as it was, never refused: a caller that is refused a suite
// turns to another one, and would show or store what belongs in this one elsewhere.
TEST(DefaultsSuiteTest, AWriteLockHeldElsewhereHoldsUpWritesButNotAKeptReader) {
    TemporaryXdgHome home;
    ASSERT_TRUE(DefaultsSuite::open(suiteName)->setObject("number", std::int64_t{1}));
    EXPECT_EQ(integerOr(DefaultsSuite::open(suiteName)->objectForKey("number"), 0), 1);  // kept from here on
    // In write-ahead log mode, BEGIN EXCLUSIVE keeps other writers out but lets readers go on with
    // the last committed state.
    LockingProcess holder(DefaultsSuite::fileForSuite(suiteName), "BEGIN EXCLUSIVE");
    ASSERT_TRUE(holder.locked());

    auto started = std::chrono::steady_clock::now();
    std::optional<DefaultsSuite> reader = DefaultsSuite::open(suiteName);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->name(), suiteName);
    EXPECT_EQ(integerOr(reader->objectForKey("number"), 0), 1);
    // The lock is still held at this point, so a reader that waited for it would run past the
    // second.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << "the reader waited for the writer";

    // Lets go after 300 ms from another thread, because the write below blocks this one while it
    // waits for the lock.
    std::thread releaseSoon([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.release();
    });
    // An expectation and not an assertion: returning here would destroy a thread that has not been
    // joined, which ends the whole process.
    EXPECT_TRUE(DefaultsSuite::open(suiteName)->setObject("number", std::int64_t{2})) << "the write did not wait";
    releaseSoon.join();
    EXPECT_EQ(integerOr(DefaultsSuite::open(suiteName)->objectForKey("number"), 0), 2);
}

TEST(DefaultsSuiteTest, ASuiteShutByAnExclusiveLockIsStillTheSuite) {
    TemporaryXdgHome home;
    testing::ScopedEnvironment environment;
    // Keeps the wait short, since the read and the write below both meet a lock that is not
    // released until they have given up.
    environment.set("ORVEL_DEFAULTS_BUSY_TIMEOUT_MS", "100");
    ASSERT_TRUE(DefaultsSuite::open(suiteName)->setObject("number", std::int64_t{1}));
    // Taken while this process has no connection open: with one open it could not be had at all.
    LockingProcess holder(DefaultsSuite::fileForSuite(suiteName),
                          "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM defaults");
    // In exclusive locking mode the shell's connection shuts out readers too, unlike the plain
    // write lock in the test before.
    ASSERT_TRUE(holder.locked());
    std::optional<DefaultsSuite> suite = DefaultsSuite::open(suiteName);
    ASSERT_TRUE(suite) << "a busy suite was refused";
    EXPECT_EQ(suite->name(), suiteName);
    // The locked suite opens but its value cannot be had, and the read reports that as nothing,
    // just like a missing key. For a write, lastWriteFailure() names the lock as the cause.
    EXPECT_FALSE(suite->objectForKey("number"));
    EXPECT_FALSE(suite->setObject("number", std::int64_t{2}));
    EXPECT_EQ(suite->lastWriteFailure(), WriteFailure::locked);
    holder.release();
    // The same object recovers once the lock is gone, without being opened again. The value is
    // still 1, so the refused write of 2 left no trace.
    EXPECT_EQ(integerOr(suite->objectForKey("number"), 0), 1);
    EXPECT_EQ(integerOr(DefaultsSuite::open(suiteName)->objectForKey("number"), 0), 1);
}

// Several processes writing to a suite that does not exist yet all set it up at once; none may
// take the half-made file for a foreign one.
TEST(DefaultsSuiteTest, ProcessesCreatingANewSuiteTogetherAllSucceed) {
    constexpr int rounds = 10;
    constexpr int processes = 12;
    for (int round = 0; round < rounds; ++round) {
        // A new home for each round makes the suite missing again, so each round repeats the race
        // to create it.
        TemporaryXdgHome home;
        int startSignal[2];
        ASSERT_EQ(::pipe(startSignal), 0);
        std::vector<pid_t> children;
        for (int process = 0; process < processes; ++process) {
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // Each child first closes its copy of the writing end. The read below returns only
            // when no process holds that end any more, so a forgotten copy would keep all the
            // children waiting.
            if (child == 0) {
                ::close(startSignal[1]);
                char ignored;
                (void)!::read(startSignal[0], &ignored, 1);  // returns when the parent closes its end
                auto suite = DefaultsSuite::open(suiteName);
                // Each process writes a key of its own, so no write can hide the loss of another.
                bool written = suite && suite->setObject("key" + std::to_string(process), std::int64_t{process});
                ::_exit(written ? 0 : 1);
            }
            children.push_back(child);
        }
        ::close(startSignal[0]);
        ::close(startSignal[1]);
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ": a first write failed";
        }
        // Twelve processes leave twelve rows. A child that set up the file over another's work
        // would make the count smaller even if each of them reported success.
        EXPECT_EQ(DefaultsSuite::open(suiteName)->allValues().size(), std::size_t{processes}) << "round " << round;
    }
}

}  // namespace
}  // namespace orvel::platform
