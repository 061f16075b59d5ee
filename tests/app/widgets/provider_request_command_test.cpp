// orvel-widgets placeholder|snapshot|timeline and serve, run as child processes on a temporary home.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "shared/host_application.h"
#include "platform/system/json_reader.h"
#include "support/child_process.h"
#include "support/xdg_home.h"
#include "widget/now_playing_entry.h"

namespace orvel {
namespace {

// A final newline adds no extra line, so "a" and "a\n" both give one. An empty line between others
// is kept: "a\n\nb" gives three.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

std::optional<OrvelNowPlayingEntry> entryFrom(std::string_view json) {
    return decodeNowPlayingEntry(platform::bytesFromText(json));
}

// The parts of a timeline answer that the tests look at, with the reload time as plain seconds so
// that it can be compared with clock readings.
struct DecodedTimeline {
    std::vector<OrvelNowPlayingEntry> entries;
    double reloadAfterSinceReferenceDate = 0;
};

// {"entries":[<entry>],"reloadAfter":<seconds since 2001>}: valid JSON with these two keys only.
std::optional<DecodedTimeline> timelineFrom(std::string_view line) {
    std::optional<json::JsonDocument> document = json::parseJson(line);
    // Exactly two members are allowed, so an additional key makes the answer count as undecodable.
    if (!document || json::elementCount(json::rootOf(*document)) != 2) return std::nullopt;
    std::optional<json::JsonValue> entries = json::memberOf(json::rootOf(*document), "entries");
    std::optional<json::JsonValue> reloadAfter = json::memberOf(json::rootOf(*document), "reloadAfter");
    if (!entries || json::elementCount(*entries) != 1 || !reloadAfter || !json::doubleOf(*reloadAfter)) return std::nullopt;
    // The one entry is the text between the array's brackets.
    constexpr std::string_view prefix = R"({"entries":[)";
    // The prefix is 12 characters long. With an entry of 100 characters the closing bracket is at
    // 112, and substr(12, 100) returns the entry alone. Cutting it out as text lets the same
    // decoder read it that reads a snapshot answer. This also requires "entries" to come first and
    // no spaces around the brackets.
    const std::size_t close = line.rfind(R"(],"reloadAfter":)");
    if (!line.starts_with(prefix) || close == std::string_view::npos) return std::nullopt;
    std::optional<OrvelNowPlayingEntry> entry = entryFrom(line.substr(prefix.size(), close - prefix.size()));
    if (!entry) return std::nullopt;
    return DecodedTimeline{{*entry}, *json::doubleOf(*reloadAfter)};
}

double nowSinceReferenceDate() { return platform::now().secondsSinceReferenceDate(); }

// Each test starts with an empty temporary home that has a container folder. What a test stores
// through the host functions is what the child process then reads.
class ProviderCommands : public ::testing::Test {
protected:
    testing::TemporaryXdgHome home{testing::TemporaryXdgHome::Container::create};

    static testing::ChildProcessResult run(std::vector<std::string> arguments, std::string input = {}) {
        return testing::runChildProcess(ORVEL_WIDGETS_EXECUTABLE, std::move(arguments), std::move(input));
    }
    static void storeSnapshot(std::string_view title) {
        PlaybackSnapshot snapshot;
        // The half second has an exact binary form, so the date can be compared for equality after
        // its way through storage and JSON.
        snapshot.updatedAt = Date::fromSecondsSinceReferenceDate(700'000'000.5);
        snapshot.state = PlaybackSnapshot::State::playing;
        snapshot.title = title;
        snapshot.artist = "Artist";
        snapshot.album = "Album";
        // The bytes include 0 and 250, which cannot travel as plain text, so the test notices if
        // artwork is cut at a zero or treated as a string.
        snapshot.artworkData = Bytes{0, 1, 2, 250};
        snapshot.upNext.push_back({"q1", "Next", "Someone", std::nullopt, std::nullopt, std::nullopt});
        // Stores through the host's own function, so reader and writer are tested against each
        // other.
        ASSERT_TRUE(host::writePlaybackSnapshot(snapshot));
    }
};

TEST_F(ProviderCommands, EachRequestPrintsOneLineOfJSON) {
    storeSnapshot("Stored song");
    // With a heartbeat just written the entry counts the host as active, and the timeline asks for
    // a reload after 300 seconds instead of 5.
    ASSERT_TRUE(host::writeHeartbeat());

    const auto placeholder = run({"placeholder"});
    ASSERT_EQ(placeholder.exitStatus, 0) << placeholder.standardError;
    ASSERT_EQ(linesOf(placeholder.standardOutput).size(), 1u);
    std::optional<OrvelNowPlayingEntry> fixed = entryFrom(linesOf(placeholder.standardOutput)[0]);
    ASSERT_TRUE(fixed) << placeholder.standardOutput;
    EXPECT_EQ(fixed->title, "Orvel is ready") << "the placeholder never reads storage";

    const auto snapshot = run({"snapshot", "--family", "systemLarge"});
    ASSERT_EQ(snapshot.exitStatus, 0) << snapshot.standardError;
    // linesOf cannot tell whether the last line was ended, so the newline is checked here.
    ASSERT_EQ(snapshot.standardOutput.back(), '\n');
    std::optional<OrvelNowPlayingEntry> entry = entryFrom(linesOf(snapshot.standardOutput).at(0));
    ASSERT_TRUE(entry) << snapshot.standardOutput;
    EXPECT_EQ(entry->title, "Stored song");
    EXPECT_EQ(entry->artworkData, (Bytes{0, 1, 2, 250}));
    EXPECT_EQ(entry->playbackUpdatedAt, Date::fromSecondsSinceReferenceDate(700'000'000.5));
    EXPECT_EQ(entry->upNext.size(), 1u);
    EXPECT_TRUE(entry->isHostActive);

    // The child reads its clock at some moment between these two readings. If they are 1000.0 and
    // 1000.4, the reload time must lie from 1300.0 to 1300.4, which is exact without depending on
    // how fast the child runs.
    const double before = nowSinceReferenceDate();
    // A family name that is not known must be accepted and still get a normal answer.
    const auto timeline = run({"timeline", "--family", "someFutureFamily"});
    const double after = nowSinceReferenceDate();
    ASSERT_EQ(timeline.exitStatus, 0) << timeline.standardError;
    ASSERT_EQ(linesOf(timeline.standardOutput).size(), 1u);
    std::optional<DecodedTimeline> decoded = timelineFrom(linesOf(timeline.standardOutput)[0]);
    ASSERT_TRUE(decoded) << timeline.standardOutput;
    ASSERT_EQ(decoded->entries.size(), 1u);
    EXPECT_EQ(decoded->entries[0].title, "Stored song");
    EXPECT_TRUE(decoded->entries[0].isHostActive);
    EXPECT_GE(decoded->reloadAfterSinceReferenceDate, before + 300.0);
    EXPECT_LE(decoded->reloadAfterSinceReferenceDate, after + 300.0);
}

// Nothing is stored here, neither snapshot nor heartbeat, so the entry falls back to the title
// that the placeholder shows, and the short interval lets the widget notice a host soon.
TEST_F(ProviderCommands, TimelineWithoutHostAsksAgainInFiveSeconds) {
    const double before = nowSinceReferenceDate();
    const auto timeline = run({"timeline"});
    const double after = nowSinceReferenceDate();
    ASSERT_EQ(timeline.exitStatus, 0) << timeline.standardError;
    std::optional<DecodedTimeline> decoded = timelineFrom(linesOf(timeline.standardOutput).at(0));
    ASSERT_TRUE(decoded) << timeline.standardOutput;
    EXPECT_EQ(decoded->entries.at(0).title, "Orvel is ready");
    EXPECT_FALSE(decoded->entries[0].isHostActive);
    EXPECT_GE(decoded->reloadAfterSinceReferenceDate, before + 5.0);
    EXPECT_LE(decoded->reloadAfterSinceReferenceDate, after + 5.0);
    // An age of -1 stands for no heartbeat at all. The line goes to standard error, which leaves
    // standard output to the JSON.
    EXPECT_NE(timeline.standardError.find("hostActive=false running=false heartbeatAgeSeconds=-1"), std::string::npos);
}

std::vector<std::filesystem::path> everythingUnder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> paths;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) paths.push_back(item.path());
    // Directory iteration has no fixed order, so the paths are sorted to make two listings
    // comparable. They hold names and not contents.
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST_F(ProviderCommands, UnknownOptionsAndValuesAreUsageErrorsThatWriteNothing) {
    // The second string must appear in the message, so the user sees which argument was refused.
    // An option without its value counts as an error, also when the same option was given properly
    // before.
    const struct {
        std::vector<std::string> arguments;
        const char* named;
    } cases[] = {
        {{"snapshot", "--size"}, "--size"},
        {{"timeline", "--family"}, "--family"},
        {{"placeholder", "extra"}, "extra"},
        {{"timeline", "--family", "systemSmall", "--family"}, "--family"},
        {{"serve", "--verbose"}, "--verbose"},
        {{"snapshots"}, "snapshots"},
    };
    // Listed before the first run, so files that the fixture itself made do not count as written
    // by the child.
    const std::vector<std::filesystem::path> before = everythingUnder(home.home());
    for (const auto& test : cases) {
        SCOPED_TRACE(test.named);
        const auto result = run(test.arguments);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.standardOutput, "");
        ASSERT_EQ(linesOf(result.standardError).size(), 1u) << result.standardError;
        EXPECT_NE(result.standardError.find(test.named), std::string::npos) << result.standardError;
    }
    EXPECT_EQ(everythingUnder(home.home()), before);
}

TEST_F(ProviderCommands, ServeAnswersEveryLineAndGoesOnAfterOnesItCannotRead) {
    storeSnapshot("Served song");
    // Nine lines, the empty one and the unfinished last one included, have to give nine answers in
    // the same order, so an answer's index is the index of its request. An unknown key such as
    // "extra" is ignored, while a family that is not a string is an error.
    const std::string input =
        "{\"request\":\"placeholder\",\"family\":\"systemSmall\"}\n"
        "not json\n"
        "{\"request\":\"timeline\",\"family\":\"systemExtraLarge\"}\n"
        "{\"request\":\"stop\"}\n"
        "{\"family\":\"systemSmall\"}\n"
        "[\"snapshot\"]\n"
        "{\"request\":\"snapshot\",\"family\":7}\n"
        "\n"
        "{\"request\":\"snapshot\",\"family\":\"anything\",\"extra\":true}";  // no newline at the end
    const auto result = run({"serve"}, input);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::vector<std::string> answers = linesOf(result.standardOutput);
    ASSERT_EQ(answers.size(), 9u) << result.standardOutput;

    // value_or puts a default entry in place of one that did not decode, so the title can be
    // compared without dereferencing an empty optional.
    EXPECT_EQ(entryFrom(answers[0]).value_or(OrvelNowPlayingEntry{}).title, "Orvel is ready");
    std::optional<DecodedTimeline> timeline = timelineFrom(answers[2]);
    ASSERT_TRUE(timeline) << answers[2];
    EXPECT_EQ(timeline->entries.at(0).title, "Served song");
    EXPECT_EQ(entryFrom(answers[8]).value_or(OrvelNowPlayingEntry{}).title, "Served song");

    // The backslashes stand in raw strings and are part of the expected output: the quotes around
    // request and family are escaped inside the JSON message.
    const std::vector<std::pair<std::size_t, std::string>> errors{
        {1, R"({"error":"the line is not valid JSON"})"},
        {3, R"({"error":"\"request\" is not placeholder, snapshot or timeline"})"},
        {4, R"({"error":"the request has no \"request\""})"},
        {5, R"({"error":"the request is not a JSON object"})"},
        {6, R"({"error":"\"family\" is not a string"})"},
        {7, R"({"error":"the line is not valid JSON"})"},
    };
    for (const auto& [index, expected] : errors) EXPECT_EQ(answers[index], expected) << "line " << index;
}

TEST_F(ProviderCommands, ServeSkipsAnOverlongLineWithAnErrorThatDoesNotQuoteItAndGoesOn) {
    const std::string marker = "overlong-request-marker";
    // Three MiB of filler is well over the limit of 1048576 bytes, so the end of the line lies far
    // behind the point where the limit is reached.
    const std::string overlong = "{\"request\":\"" + marker + std::string(3 * 1024 * 1024, 'x') + "\"}";
    // Not JSON, and each kind of error that might quote the line: none may.
    const std::string input = overlong + "\n" + "{\"request\":\"placeholder\"}\n" + "{\"request\":\"" + marker +
                              "\"}\n" + marker + "\n" + "{\"request\":\"placeholder\"}";
    const auto result = run({"serve"}, input);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::vector<std::string> answers = linesOf(result.standardOutput);
    // Five lines give five answers. If the rest of the overlong line were read as new requests,
    // there would be more.
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_EQ(answers[0], R"({"error":"the line is longer than 1048576 bytes"})");
    EXPECT_EQ(entryFrom(answers[1]).value_or(OrvelNowPlayingEntry{}).title, "Orvel is ready");
    // The good requests after the overlong line and after the two bad ones show that reading
    // resumed at the right line start.
    EXPECT_EQ(entryFrom(answers[4]).value_or(OrvelNowPlayingEntry{}).title, "Orvel is ready");
    // The failure message is cut to 300 characters, as the output could be megabytes long if the
    // line were echoed.
    EXPECT_EQ(result.standardOutput.find(marker), std::string::npos) << result.standardOutput.substr(0, 300);
    EXPECT_LT(result.standardOutput.size(), 100'000u);
}

// Files a host never writes stand where the container's files belong: a FIFO (opening it for
// reading would wait for a writer) and snapshot files beyond the read limit (sparse, so they
// cost no disk). The entry comes from the defaults copies.
TEST_F(ProviderCommands, ContainerFilesThatCannotBeReadCountAsAbsent) {
    // Stored once before the loop: the rounds below remove the container files, and the copies in
    // the defaults stay.
    storeSnapshot("Stored song");
    ASSERT_TRUE(host::writeHeartbeat());
    const std::filesystem::path snapshotFile = home.containerFolder() / "playback-snapshot.json";
    const std::filesystem::path heartbeatFile = home.containerFolder() / "host-heartbeat.txt";
    // 0 selects the FIFO. The others are real sizes: 1 << 30 is 1 GiB, and the last is 33554433,
    // one byte more than 32 MiB, to test the limit at its edge.
    for (std::uintmax_t size : {std::uintmax_t{0}, std::uintmax_t{1} << 30, std::uintmax_t{32} * 1024 * 1024 + 1}) {
        SCOPED_TRACE(size);
        // Clears what storeSnapshot or the round before left, since mkfifo fails when the name is
        // already taken.
        std::filesystem::remove(snapshotFile);
        std::filesystem::remove(heartbeatFile);
        ASSERT_EQ(::mkfifo(heartbeatFile.c_str(), 0600), 0);
        if (size == 0) {
            ASSERT_EQ(::mkfifo(snapshotFile.c_str(), 0600), 0);
        } else {
            // Creates an empty file and closes it at once, because resize_file needs an existing
            // file to extend.
            std::ofstream{snapshotFile};
            std::filesystem::resize_file(snapshotFile, size);
        }
        testing::ChildProcessRequest request;
        request.executable = ORVEL_WIDGETS_EXECUTABLE;
        request.arguments = {"snapshot"};
        // A child that blocks on opening a FIFO would never end. The timeout turns that into a
        // failed check instead of a test run that hangs.
        request.timeout = std::chrono::seconds(10);
        const auto result = testing::runChildProcess(request);
        ASSERT_FALSE(result.timedOut);
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;
        std::optional<OrvelNowPlayingEntry> entry = entryFrom(linesOf(result.standardOutput).at(0));
        ASSERT_TRUE(entry) << result.standardOutput;
        EXPECT_EQ(entry->title, "Stored song");
        EXPECT_TRUE(entry->isHostActive) << "the defaults heartbeat counts";
    }
}

// Without input the first read meets the end of the stream, which is a normal end and not an
// error: exit status 0 and no answer.
TEST_F(ProviderCommands, ServeWithNoInputEndsAtOnce) {
    const auto result = run({"serve"});
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, "");
}

}  // namespace
}  // namespace orvel
