/*
 * Runs the built defaults tool as a child process and checks its output, exit status and effect on
 * disk. Each test starts with its own temporary home, so suites from one test do not reach
 * another. The statuses form the contract tested here: 0 for success, 1 for a missing key or a
 * suite or file that cannot be used, 2 for wrong usage. One test also reads the tool's values back
 * through the library, as a check that does not depend on the tool's own reading.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/defaults/defaults_suite.h"
#include "support/child_process.h"
#include "support/xdg_home.h"

namespace orvel {
namespace {

using testing::ChildProcessResult;
using testing::TemporaryXdgHome;

constexpr std::string_view suite = "group.tool.test";

// The input becomes the child's standard input, which a data file argument of "-" reads.
ChildProcessResult runTool(std::vector<std::string> arguments, std::string input = {}) {
    return testing::runChildProcess(ORVEL_DEFAULTS_EXECUTABLE, std::move(arguments), std::move(input));
}

// Counts newline characters, so a message counts as one line only when it ends in a newline.
std::size_t lineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// Writes each value in one process and reads it in another, so the value must have reached the
// disk. The cases include the smallest 64-bit integer, a string that needs JSON escapes, and
// "+1e3", which comes back as 1000.
TEST(DefaultsToolTest, WrittenValuesReadBackInTheirTaggedJsonForm) {
    TemporaryXdgHome home;
    struct Case {
        std::vector<std::string> valueArguments;
        std::string expectedJson;
    };
    const std::vector<Case> cases = {
        {{"--string", "neutralDark"}, R"({"type":"string","value":"neutralDark"})"},
        {{"--string", "line\n\"quoted\""}, R"({"type":"string","value":"line\n\"quoted\""})"},
        {{"--date", "1766000000.5"}, R"({"type":"date","value":1766000000.5})"},
        {{"--integer", "-9223372036854775808"}, R"({"type":"integer","value":-9223372036854775808})"},
        {{"--real", "2.25"}, R"({"type":"real","value":2.25})"},
        {{"--real", "+1e3"}, R"({"type":"real","value":1000})"},
        {{"--boolean", "false"}, R"({"type":"boolean","value":false})"},
        {{"--data-file", "-"}, R"({"type":"data","value":"AAH/"})"},
    };
    // Builds the expected output for the whole suite from the single values, to compare with one
    // read without a key.
    std::string wholeSuite = "{";
    for (std::size_t index = 0; index < cases.size(); ++index) {
        // The eight keys, key0 to key7, have the same order by insertion and by text. A case that
        // made key10 would break that, as it sorts before key2.
        std::string key = "key" + std::to_string(index);
        std::vector<std::string> arguments = {"write", std::string(suite), key};
        arguments.insert(arguments.end(), cases[index].valueArguments.begin(), cases[index].valueArguments.end());
        // The length is given because the bytes start with a zero, which would end a plain C
        // string. The last case stores them, and 00 01 FF is "AAH/" in Base64; the other cases
        // take their value from the arguments.
        auto written = runTool(arguments, std::string("\x00\x01\xff", 3));
        ASSERT_EQ(written.exitStatus, 0) << written.standardError;
        // A successful write prints nothing on standard output.
        EXPECT_EQ(written.standardOutput, "");
        auto read = runTool({"read", std::string(suite), key});
        ASSERT_EQ(read.exitStatus, 0) << read.standardError;
        EXPECT_EQ(read.standardOutput, cases[index].expectedJson + "\n") << key;
        // The comma goes before each pair except the first.
        wholeSuite.append(index ? "," : "").append("\"").append(key).append("\":").append(cases[index].expectedJson);
    }
    auto all = runTool({"read", std::string(suite)});
    EXPECT_EQ(all.standardOutput, wholeSuite + "}\n");
}

// Reads through the typed getters, so a value stored under a wrong type would not be found.
TEST(DefaultsToolTest, ValuesWrittenByTheToolHaveTheTypesTheWidgetReads) {
    TemporaryXdgHome home;
    auto dataFile = home.home() / "snapshot.json";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool opens it.
    std::ofstream(dataFile) << "{}";
    ASSERT_EQ(runTool({"write", std::string(suite), "widget.appearance", "--string", "neutralDark"}).exitStatus, 0);
    ASSERT_EQ(runTool({"write", std::string(suite), "orvel.hostHeartbeat", "--date-now"}).exitStatus, 0);
    ASSERT_EQ(runTool({"write", std::string(suite), "playback.snapshot", "--data-file", dataFile.string()}).exitStatus, 0);
    auto defaults = platform::DefaultsSuite::open(suite);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->stringForKey("widget.appearance"), "neutralDark");
    // The time comes from the tool's clock, so only its presence as a date is checked.
    EXPECT_TRUE(defaults->dateForKey("orvel.hostHeartbeat"));
    EXPECT_EQ(defaults->dataForKey("playback.snapshot"), platform::bytesFromText("{}"));
}

TEST(DefaultsToolTest, UsageErrorsExitTwoWithOneLineAndWriteNothing) {
    TemporaryXdgHome home;
    const std::string name(suite);
    struct Case {
        std::vector<std::string> arguments;
        std::string named;  // what the message must mention
    };
    // Several cases sit just past a limit: 9223372036854775808 is one more than the largest 64-bit
    // integer, and 1e400 is beyond the range of a double. Others check that numbers are parsed
    // whole, so "12abc" and " 1" are refused, and that booleans are spelled exactly, so "True" is
    // too.
    const std::vector<Case> cases = {
        {{}, "usage"},
        {{"frobnicate"}, "frobnicate"},
        {{"read"}, "SUITE"},
        {{"read", name, "key", "extra"}, "extra"},
        {{"read", "../escape"}, "../escape"},
        {{"write", "a/b", "key", "--string", "x"}, "a/b"},
        {{"write", name, "", "--string", "x"}, "KEY"},
        {{"write", name, "key"}, "value option"},
        {{"write", name, "key", "--colour", "red"}, "--colour"},
        {{"write", name, "key", "--string"}, "--string"},
        {{"write", name, "key", "--string", "x", "--real", "1"}, "--real"},
        {{"write", name, "key", "--date-now", "now"}, "now"},
        {{"write", name, "key", "--integer", "12abc"}, "12abc"},
        {{"write", name, "key", "--integer", "9223372036854775808"}, "9223372036854775808"},
        {{"write", name, "key", "--integer", ""}, "--integer"},
        {{"write", name, "key", "--real", "nan"}, "nan"},
        {{"write", name, "key", "--real", " 1"}, " 1"},
        {{"write", name, "key", "--date", "inf"}, "inf"},
        {{"write", name, "key", "--date", "1e400"}, "1e400"},
        {{"write", name, "key", "--boolean", "yes"}, "yes"},
        {{"write", name, "key", "--boolean", "True"}, "True"},
        {{"write", name, "key", "--string", "\xff\xfe"}, "UTF-8"},
        {{"delete", name}, "SUITE KEY"},
    };
    for (const auto& testCase : cases) {
        std::string shown;
        // Brackets make empty arguments and leading spaces visible in a failure message.
        for (const auto& argument : testCase.arguments) shown += "[" + argument + "] ";
        auto result = runTool(testCase.arguments);
        EXPECT_EQ(result.exitStatus, 2) << shown;
        EXPECT_NE(result.standardError.find(testCase.named), std::string::npos) << shown << result.standardError;
        // Without arguments the tool may print its full usage, so the one-line rule is not applied
        // to that case.
        if (!testCase.arguments.empty()) {
            EXPECT_EQ(lineCount(result.standardError), 1u) << shown;
        }
        EXPECT_EQ(result.standardOutput, "") << shown;
    }
    // Checked after the loop, so it covers the failed writes of the whole table.
    EXPECT_FALSE(std::filesystem::exists(home.configHome() / name)) << "a failed command created the suite";
}

// A missing key is an error, but a missing suite read as a whole is simply empty: it prints {} and
// exits 0.
TEST(DefaultsToolTest, MissingKeysExitOneAndCreateNothing) {
    TemporaryXdgHome home;
    auto read = runTool({"read", std::string(suite), "missing"});
    EXPECT_EQ(read.exitStatus, 1);
    EXPECT_NE(read.standardError.find("no such key \"missing\""), std::string::npos) << read.standardError;
    auto removed = runTool({"delete", std::string(suite), "missing"});
    EXPECT_EQ(removed.exitStatus, 1);
    // Neither looking up nor deleting a key may create the suite as a side effect.
    EXPECT_FALSE(std::filesystem::exists(home.configHome() / std::string(suite)));

    auto empty = runTool({"read", std::string(suite)});
    EXPECT_EQ(empty.exitStatus, 0);
    EXPECT_EQ(empty.standardOutput, "{}\n");
}

TEST(DefaultsToolTest, DeleteRemovesOnlyTheKey) {
    TemporaryXdgHome home;
    ASSERT_EQ(runTool({"write", std::string(suite), "a", "--integer", "1"}).exitStatus, 0);
    ASSERT_EQ(runTool({"write", std::string(suite), "b", "--integer", "2"}).exitStatus, 0);
    ASSERT_EQ(runTool({"delete", std::string(suite), "a"}).exitStatus, 0);
    // The second key must keep both its value and its type.
    EXPECT_EQ(runTool({"read", std::string(suite)}).standardOutput, R"({"b":{"type":"integer","value":2}})" "\n");
}

TEST(DefaultsToolTest, AnUnusableSuiteOrDataFileFailsWithoutWriting) {
    TemporaryXdgHome home;
    auto file = home.defaultsFile(suite);
    std::filesystem::create_directories(file.parent_path());
    // Puts plain text where the suite's database belongs, so opening it fails for each of the
    // three commands.
    std::ofstream(file) << "not a database";
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"read", std::string(suite)},
             {"write", std::string(suite), "key", "--string", "x"},
             {"delete", std::string(suite), "key"}}) {
        auto result = runTool(arguments);
        EXPECT_EQ(result.exitStatus, 1) << arguments[0];
        EXPECT_NE(result.standardError.find("cannot be opened"), std::string::npos) << result.standardError;
    }
    // The bad file must be left as it was, not replaced by a fresh database.
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a database");

    // Uses another suite, since the first can no longer be opened and would fail for that reason
    // instead. The data file is missing, and the suite must not be created before that is noticed.
    auto missingData = runTool({"write", "group.other", "key", "--data-file", (home.home() / "absent").string()});
    EXPECT_EQ(missingData.exitStatus, 1);
    EXPECT_NE(missingData.standardError.find("absent"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home.configHome() / "group.other"));
}

}  // namespace
}  // namespace orvel
