/*
 * Checks which records a logger hands to recorders in the same process and what it writes to
 * standard error. The recorder tests log and read the records back directly. Each stderr test runs
 * in two roles: the parent starts this executable again, filtered to the same test, and the child,
 * known by an environment variable, writes fixed samples and returns. Those tests must therefore
 * call writeSamplesIfChild first, or each child would start a child of its own.
 */
#include "platform/log/logger.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <optional>
#include <thread>

#include "support/child_process.h"
#include "support/log_recorder.h"

namespace orvel::platform {
namespace {

using testing::LogRecorder;

TEST(LoggerTest, LevelNames) {
    const std::pair<LogLevel, std::string_view> cases[] = {{LogLevel::debug, "debug"},
                                                           {LogLevel::info, "info"},
                                                           {LogLevel::defaultLevel, "default"},
                                                           {LogLevel::error, "error"},
                                                           {LogLevel::fault, "fault"}};
    for (auto [level, name] : cases) EXPECT_EQ(logLevelName(level), name);
}

TEST(LoggerTest, CapturedRecordsCarryTheirLoggerAndLevel) {
    LogRecorder recorder;
    Logger logger{"app.orvel.Orvel", "host-activity"};
    logger.info("hostActive=true");
    logger.notice("bundle replaced");
    logger.error("Info.plist read failed: gone");
    // The order is the order of the calls, and notice is recorded as defaultLevel.
    const std::vector<LogRecord> expected = {
        {"app.orvel.Orvel", "host-activity", LogLevel::info, "hostActive=true"},
        {"app.orvel.Orvel", "host-activity", LogLevel::defaultLevel, "bundle replaced"},
        {"app.orvel.Orvel", "host-activity", LogLevel::error, "Info.plist read failed: gone"},
    };
    EXPECT_EQ(recorder.records(), expected);
}

TEST(LoggerTest, NestedCapturesBothSeeRecordsAndStopWhenDestroyed) {
    LogRecorder outer;
    Logger logger{"s", "c"};
    {
        // The end of the block destroys this recorder and with it its capture, while the outer one
        // goes on and ends with two records.
        LogRecorder inner;
        logger.info("both");
        EXPECT_EQ(inner.records().size(), 1u);
    }
    logger.info("outer only");
    EXPECT_EQ(outer.records().size(), 2u);
}

TEST(LoggerTest, RecordsFromManyThreadsAreAllKept) {
    LogRecorder recorder;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread) {
        threads.emplace_back([] {
            // Each thread has its own logger, so what the threads share is the recorder behind
            // them.
            Logger logger{"s", "c"};
            for (int index = 0; index < 100; ++index) logger.info("line");
        });
    }
    // All threads are joined before the count is read; only then must all 8 * 100 = 800 records be
    // there.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(recorder.records().size(), 800u);
}

// The stderr line format is checked on a child (this test executable, re-run on this one test
// with ORVEL_LOGGER_WRITE_SAMPLES set) so that what it writes can be read back whole.
testing::ChildProcessResult runSampleWriter(std::vector<std::pair<std::string, std::optional<std::string>>> environment) {
    testing::ChildProcessRequest request;
    request.executable = "/proc/self/exe";
    // Built from the running test, for example
    // "--gtest_filter=LoggerTest.StderrGetsOneLinePerRecord". This works only while a test is
    // running, since current_test_info() is null outside one.
    request.arguments = {"--gtest_filter=" + std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) +
                         "." + ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    environment.emplace_back("ORVEL_LOGGER_WRITE_SAMPLES", "1");
    request.environment = std::move(environment);
    return testing::runChildProcess(request);
}

// The kernel lists each mapped file with its path in this table, so a library loaded at run time
// shows up as well as one linked at start. A table that cannot be opened counts as not mapped.
bool mapsLibsystemd() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libsystemd") != std::string::npos) return true;
    }
    return false;
}

// True means that this process is the child and its samples are written: the caller has to return
// at once. Further variables choose what the child does before it logs.
bool writeSamplesIfChild() {
    if (!std::getenv("ORVEL_LOGGER_WRITE_SAMPLES")) return false;
    if (std::getenv("ORVEL_LOGGER_CLAIM_JOURNAL")) {
        // As systemd does for a service: $JOURNAL_STREAM names the stream stderr is.
        struct stat status{};
        if (::fstat(STDERR_FILENO, &status) == 0) {
            // Device and inode of stderr in decimal, joined by a colon, in the form "8:12345". It
            // has to be in the environment before the first record is logged.
            const std::string stream = std::to_string(static_cast<unsigned long long>(status.st_dev)) + ":" +
                                       std::to_string(static_cast<unsigned long long>(status.st_ino));
            ::setenv("JOURNAL_STREAM", stream.c_str(), 1);
        }
    }
    // Looks before the first record is logged and reports through fputs, so that the logger takes
    // no part in the report.
    if (std::getenv("ORVEL_LOGGER_REPORT_LIBSYSTEMD") && mapsLibsystemd()) std::fputs("libsystemd mapped before logging\n", stderr);
    Logger{"app.orvel.Orvel.widgets", "stale"}.notice("exiting stale widget process");
    Logger{"sub", "cat"}.error("two\nlines");
    return true;
}

TEST(LoggerTest, StderrGetsOneLinePerRecord) {
    if (writeSamplesIfChild()) return;
    auto result = runSampleWriter({});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    // The line break inside "two\nlines" becomes a space, which keeps one record on one line.
    // Equality also means that the child may write nothing else to stderr.
    EXPECT_EQ(result.standardError,
              "app.orvel.Orvel.widgets [stale] default: exiting stale widget process\n"
              "sub [cat] error: two lines\n");
}

// libsystemd and what it brings are loaded only for a record that goes to the journal.
TEST(LoggerTest, AProcessLoggingToStderrNeverMapsLibsystemd) {
    if (writeSamplesIfChild()) return;
    auto result = runSampleWriter({{"ORVEL_LOGGER_REPORT_LIBSYSTEMD", "1"}, {"JOURNAL_STREAM", std::nullopt}});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardError.find("libsystemd mapped"), std::string::npos) << result.standardError;
}

// Where stderr is the journal's stream but the journal cannot be reached, the line is not lost.
TEST(LoggerTest, AJournalThatCannotBeReachedLeavesTheLineOnStderr) {
    if (writeSamplesIfChild()) return;
    if (::access("/run/systemd/journal/socket", F_OK) == 0) GTEST_SKIP() << "a journal runs here and takes the record";
    auto result = runSampleWriter({{"ORVEL_LOGGER_CLAIM_JOURNAL", "1"}});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    // Searches for the line instead of comparing the whole, so other output beside it is allowed.
    EXPECT_NE(result.standardError.find("sub [cat] error: two lines\n"), std::string::npos) << result.standardError;
}

// A process can inherit JOURNAL_STREAM and then have its stderr redirected. The variable being set
// is therefore not enough: its numbers must match the stream that stderr is now, and here they
// name another one.
TEST(LoggerTest, AJournalStreamOfAnotherStreamStillWritesToStderr) {
    if (writeSamplesIfChild()) return;
    auto result = runSampleWriter({{"JOURNAL_STREAM", "8:12345"}});
    ASSERT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.standardError.find("sub [cat] error: two lines\n"), std::string::npos);
}

}  // namespace
}  // namespace orvel::platform
