/*
 * Runs the real widgets executable as a child process and checks its `render` and `tap` commands
 * from outside: exit status, error lines, picture sizes, dumped view trees, printed intents and
 * queued commands. Entries reach the child as JSON files, while the store tests write a snapshot
 * and heartbeat that the child reads back. The tap tests first render a tree to find a button's
 * centre, tap there, then look in the shared defaults for what was queued. Each test has its own
 * temporary XDG home, so stored state does not leak from one to the next.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/system/clock.h"
#include "shared/shared_store.h"
#include "support/child_process.h"
#include "support/xdg_home.h"
#include "widget/now_playing_entry.h"

namespace orvel {
namespace {

using Json = nlohmann::json;
using testing::ChildProcessResult;
using testing::TemporaryXdgHome;

ChildProcessResult runWidgets(std::vector<std::string> arguments) {
    return testing::runChildProcess(ORVEL_WIDGETS_EXECUTABLE, std::move(arguments));
}

// A file that cannot be opened reads as an empty string, which pngSize turns into 0 × 0. Binary
// mode keeps the PNG bytes unchanged.
std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts newline characters, so a message must end in a newline to count as one line.
std::size_t lineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// A complete entry that the tests share and change where needed. With `doNothing` as the click
// action, a tap beside the buttons is expected to print OrvelNoOpIntent, which tells it apart from
// the "null" of a tap that hits nothing.
OrvelNowPlayingEntry sampleEntry() {
    OrvelNowPlayingEntry entry;
    entry.date = platform::now();
    entry.title = "Golden Hour";
    entry.artist = "The Daylight Choir";
    entry.album = "Summer Tapes";
    entry.state = PlaybackSnapshot::State::paused;
    entry.playbackUpdatedAt = platform::now();
    entry.progressMs = 61'500;
    entry.durationMs = 200'000;
    entry.isSaved = false;
    entry.device = PlaybackSnapshot::Device{"speaker-1", "Living Room", "Speaker", true, 40};
    // Three items give rows 0 to 2, so "upNext.row.2", tapped below, is the last one.
    for (int index = 0; index < 3; ++index) {
        entry.upNext.push_back({"item" + std::to_string(index), "Song " + std::to_string(index), "Artist", std::nullopt,
                                std::nullopt, std::nullopt});
    }
    entry.clickAction = OrvelWidgetClickAction::doNothing;
    entry.isHostActive = true;
    return entry;
}

std::filesystem::path writeEntry(const TemporaryXdgHome& home, const OrvelNowPlayingEntry& entry, const char* name = "entry.json") {
    std::filesystem::path file = home.home() / name;
    std::optional<Bytes> json = encodeNowPlayingEntry(entry);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a child process opens it.
    std::ofstream(file, std::ios::binary) << platform::asText(*json);
    return file;
}

// Depth first, a node before its children, and the first match wins. The result points into the
// caller's tree, so that tree must outlive it.
const Json* findId(const Json& node, std::string_view identifier) {
    if (node.value("id", std::string()) == identifier) return &node;
    // operator[] on a const Json must not be given a missing key, so leaves are turned away first.
    if (!node.contains("children")) return nullptr;
    for (const Json& child : node["children"]) {
        if (const Json* found = findId(child, identifier)) return found;
    }
    return nullptr;
}

// Matches a node's whole text, not a part of it. Here value() hands back a copy of the children,
// which is fine for a yes or no answer; findId has to walk the original nodes because it returns a
// pointer to one.
bool containsText(const Json& node, std::string_view text) {
    if (node.value("text", std::string()) == text) return true;
    for (const Json& child : node.value("children", Json::array())) {
        if (containsText(child, text)) return true;
    }
    return false;
}

// The picture's size from the PNG header.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::string& png) {
    // Reads four bytes, highest first: 00 00 01 54 gives 340. The cast to unsigned char stops
    // bytes from 0x80 up being sign-extended into the higher bits.
    auto word = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])) << 24 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 3]));
    };
    // The 8-byte signature is followed by a 4-byte length and the type "IHDR" at 12, then the
    // width at 16 and the height at 20, so 24 bytes are needed. Anything else gives 0 × 0, a size
    // no case expects.
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) return {0, 0};
    return {word(16), word(20)};
}

// A wrong command line must end with status 2, exactly one line on standard error, nothing on
// standard output and no picture.
TEST(RenderCommandTest, UsageErrorsGetOneLineAndStatusTwo) {
    TemporaryXdgHome home;
    const std::string output = (home.home() / "out.png").string();
    // The rows cover missing options and values, an unknown family (names are case-sensitive), an
    // unsupported extension, malformed or out-of-range sizes and scales, options that exclude each
    // other or are repeated, options of the other command, and an entry file that does not exist.
    const std::vector<std::vector<std::string>> cases = {
        {"render"},
        {"render", "--output", output},
        {"render", "--family", "systemHuge", "--output", output},
        {"render", "--family", "systemsmall", "--output", output},
        {"render", "--family"},
        {"render", "--family", "systemSmall"},
        {"render", "--family", "systemSmall", "--output", (home.home() / "out.jpg").string()},
        {"render", "--family", "systemSmall", "--size", "170", "--output", output},
        {"render", "--family", "systemSmall", "--size", "0x170", "--output", output},
        {"render", "--family", "systemSmall", "--size", "170x-1", "--output", output},
        {"render", "--family", "systemSmall", "--size", "5000x170", "--output", output},
        {"render", "--family", "systemSmall", "--size", "axb", "--output", output},
        {"render", "--family", "systemSmall", "--scale", "0", "--output", output},
        {"render", "--family", "systemSmall", "--scale", "nan", "--output", output},
        {"render", "--family", "systemSmall", "--scale", "2x", "--output", output},
        {"render", "--family", "systemSmall", "--placeholder", "--entry", "e.json", "--output", output},
        {"render", "--family", "systemSmall", "--family", "systemLarge", "--output", output},
        {"render", "--family", "systemSmall", "--at", "1,1", "--output", output},
        {"render", "--family", "systemSmall", "--output", output, "--verbose"},
        {"render", "--family", "systemSmall", "--entry", (home.home() / "missing.json").string(), "--output", output},
        {"tap", "--family", "systemSmall"},
        {"tap", "--family", "systemSmall", "--at", "1;1"},
        {"tap", "--family", "systemSmall", "--at", "1,"},
        {"tap", "--family", "systemSmall", "--at", "1,1", "--output", output},
        {"tap", "--at", "1,1"},
    };
    for (const auto& arguments : cases) {
        ChildProcessResult result = runWidgets(arguments);
        // The joined arguments name the failing row in the messages, since the checks below do not
        // stop the loop.
        std::string shown;
        for (const std::string& argument : arguments) shown += argument + " ";
        EXPECT_EQ(result.exitStatus, 2) << shown;
        EXPECT_EQ(lineCount(result.standardError), 1u) << shown << result.standardError;
        EXPECT_EQ(result.standardOutput, "") << shown;
        // The rows share this path, so a file written by one row would also fail the rows after
        // it.
        EXPECT_FALSE(std::filesystem::exists(output)) << shown;
    }
}

// The file is valid JSON but lacks the rest of an entry. It gets the same status and single error
// line as a usage error, and no output file.
TEST(RenderCommandTest, EntryThatIsNotAnEntryIsRefused) {
    TemporaryXdgHome home;
    std::filesystem::path entry = home.home() / "entry.json";
    std::ofstream(entry) << R"({"title":"only a title"})";
    const std::string output = (home.home() / "out.json").string();
    ChildProcessResult result = runWidgets({"render", "--family", "systemSmall", "--entry", entry.string(), "--output", output});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(lineCount(result.standardError), 1u);
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST(RenderCommandTest, PicturesHaveTheFamilysSizeTimesTheScale) {
    TemporaryXdgHome home;
    const std::filesystem::path entry = writeEntry(home, sampleEntry());
    struct Case {
        std::vector<std::string> extra;
        const char* family;
        std::uint32_t width, height;
    };
    // Without --scale the factor is 2: systemMedium is 364 × 170 points and gives 728 × 340
    // pixels. --size replaces the family's own size before scaling, so 100x50 at scale 3 gives 300
    // × 150.
    const Case cases[] = {
        {{}, "systemSmall", 340, 340},
        {{}, "systemMedium", 728, 340},
        {{}, "systemLarge", 728, 764},
        {{}, "systemExtraLarge", 1496, 764},
        {{"--scale", "1"}, "systemMedium", 364, 170},
        {{"--scale", "3", "--size", "100x50"}, "systemSmall", 300, 150},
        {{"--size", "364x160"}, "systemMedium", 728, 320},
    };
    for (const Case& c : cases) {
        const std::filesystem::path output = home.home() / (std::string(c.family) + ".png");
        std::vector<std::string> arguments{"render", "--family", c.family, "--entry", entry.string(), "--output", output.string()};
        // The extra options come after the output path, so the command has to accept options in
        // this order too.
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        ChildProcessResult result = runWidgets(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;
        // Cases of the same family overwrite one file, but their expected sizes all differ, so a
        // picture left from an earlier case would not pass.
        EXPECT_EQ(pngSize(readText(output)), std::make_pair(c.width, c.height)) << c.family;
    }
}

// An output name ending in .json gives the laid-out view tree instead of a picture. The content
// comes from --placeholder here and then, with neither --placeholder nor --entry, from the store.
TEST(RenderCommandTest, TreeDumpOfThePlaceholderAndOfTheStore) {
    TemporaryXdgHome home(TemporaryXdgHome::Container::create);
    const std::filesystem::path output = home.home() / "tree.json";

    ChildProcessResult placeholder = runWidgets({"render", "--family", "systemLarge", "--placeholder", "--output", output.string()});
    ASSERT_EQ(placeholder.exitStatus, 0) << placeholder.standardError;
    Json tree = Json::parse(readText(output));
    // Frames in the tree are in points and not scaled: 364 × 382, where the systemLarge picture
    // has 728 × 764 pixels.
    EXPECT_EQ(tree.at("frame"), (Json{{"x", 0}, {"y", 0}, {"width", 364}, {"height", 382}}));
    EXPECT_TRUE(containsText(tree, "Orvel is ready"));
    EXPECT_TRUE(containsText(tree, "Connect Spotify to begin"));

    // The user's store: a snapshot and a fresh heartbeat make the host active.
    PlaybackSnapshot snapshot;
    snapshot.updatedAt = platform::now();
    snapshot.state = PlaybackSnapshot::State::playing;
    snapshot.title = "Stored Title";
    snapshot.artist = "Stored Artist";
    snapshot.album = "Stored Album";
    // Both writes must come before the child starts, since it reads the store when it renders.
    savePlaybackSnapshot(snapshot);
    writeHostHeartbeat();
    ChildProcessResult stored = runWidgets({"render", "--family", "systemMedium", "--output", output.string()});
    ASSERT_EQ(stored.exitStatus, 0) << stored.standardError;
    // The second run wrote to the same path, so the tree is read again. Finding "Stored Title"
    // shows that it now comes from the store and not from the placeholder.
    tree = Json::parse(readText(output));
    EXPECT_TRUE(containsText(tree, "Stored Title"));
    EXPECT_EQ(findId(tree, "notRunning"), nullptr);
}

// The container exists but holds neither a snapshot nor a heartbeat, so the store gives no sign of
// a running host.
TEST(RenderCommandTest, WithoutTheHostTheStoreRendersTheNotRunningScreen) {
    TemporaryXdgHome home(TemporaryXdgHome::Container::create);
    const std::filesystem::path output = home.home() / "tree.json";
    ChildProcessResult result = runWidgets({"render", "--family", "systemSmall", "--output", output.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    Json tree = Json::parse(readText(output));
    // Stops here if the node is absent, as the text check below is about that screen.
    ASSERT_NE(findId(tree, "notRunning"), nullptr);
    EXPECT_TRUE(containsText(tree, "Open Orvel"));
}

// Shares the tap tests' helpers. The container is created up front because the child queues its
// commands in the shared defaults there and the test reads them back.
class TapCommandTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the queue starts empty and a test can
    // expect it to be empty at the end.
    TemporaryXdgHome home{TemporaryXdgHome::Container::create};

    // The button's centre, read from the command's own tree dump.
    std::string centreOf(const std::filesystem::path& entry, const char* family, const char* region) {
        const std::filesystem::path output = home.home() / "tree.json";
        ChildProcessResult result = runWidgets({"render", "--family", family, "--entry", entry.string(), "--output", output.string()});
        // EXPECT and not ASSERT: an ASSERT macro returns without a value, which a function
        // returning a string cannot do.
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        const Json tree = Json::parse(readText(output));
        const Json* node = findId(tree, region);
        // A point outside the widget. Tapping it prints "null", which does not match the intents
        // the button test expects.
        if (!node) return "-1,-1";
        const Json& frame = node->at("frame");
        // Tree frames and --at both use points, so no scale is applied. A frame with x 10 and
        // width 44 gives "32.000000" as its first coordinate.
        return std::to_string(frame["x"].get<double>() + frame["width"].get<double>() / 2) + "," +
               std::to_string(frame["y"].get<double>() + frame["height"].get<double>() / 2);
    }

    // Reads the queue as raw text, so tests search it for a command's name instead of decoding it.
    // It is empty when no data is stored under the key.
    std::string pendingCommands() {
        std::optional<Bytes> data = sharedDefaults().dataForKey("widget.pendingPlaybackCommands");
        return data ? std::string(platform::asText(*data)) : std::string();
    }
};

// Tapping a button must both print its intent as one line of JSON and queue the matching command
// in the shared defaults.
TEST_F(TapCommandTest, ButtonsPerformTheirIntentAndPrintIt) {
    const std::filesystem::path entry = writeEntry(home, sampleEntry());
    struct Case {
        const char* family;
        const char* region;
        const char* printed;
        const char* queued;
    };
    // The queued name can differ from the printed intent: a tapped row prints
    // OrvelSkipToQueueItemIntent with its index as a number, while the queue is searched for
    // "skipToQueueItem".
    const Case cases[] = {
        {"systemSmall", "transport.togglePlayback", R"({"intent":"OrvelPlaybackIntent","parameters":{"action":"togglePlayback"}})", "togglePlayback"},
        {"systemMedium", "volume.volumeUp", R"({"intent":"OrvelPlaybackIntent","parameters":{"action":"volumeUp"}})", "volumeUp"},
        {"systemLarge", "upNext.row.2", R"({"intent":"OrvelSkipToQueueItemIntent","parameters":{"index":2}})", "skipToQueueItem"},
        {"systemExtraLarge", "deviceChip", R"({"intent":"OrvelPlaybackIntent","parameters":{"action":"nextDevice"}})", "nextDevice"},
    };
    for (const Case& c : cases) {
        ChildProcessResult result = runWidgets({"tap", "--family", c.family, "--entry", entry.string(), "--at", centreOf(entry, c.family, c.region)});
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_EQ(result.standardOutput, std::string(c.printed) + "\n") << c.region;
        // The test does not empty the queue between cases. No queued name here is part of another,
        // so a match cannot come from an earlier case's command.
        EXPECT_NE(pendingCommands().find(c.queued), std::string::npos) << c.region << ": " << pendingCommands();
    }
}

TEST_F(TapCommandTest, ElsewhereTheClickActionAndOutsideNothing) {
    const std::filesystem::path entry = writeEntry(home, sampleEntry());
    // The point lies within systemMedium's 364 × 170 points but on no button, so the entry's click
    // action decides the answer.
    ChildProcessResult onTitle = runWidgets({"tap", "--family", "systemMedium", "--entry", entry.string(), "--at", "200,50"});
    ASSERT_EQ(onTitle.exitStatus, 0) << onTitle.standardError;
    EXPECT_EQ(onTitle.standardOutput, "{\"intent\":\"OrvelNoOpIntent\",\"parameters\":{}}\n");

    // The right and bottom edges do not belong to the widget: x 364 and y 170 are the first values
    // outside 364 × 170. Such a tap is no error; the command prints "null" and exits with 0.
    for (const char* point : {"-5,10", "364,10", "10,170"}) {
        ChildProcessResult outside = runWidgets({"tap", "--family", "systemMedium", "--entry", entry.string(), "--at", point});
        ASSERT_EQ(outside.exitStatus, 0) << outside.standardError;
        EXPECT_EQ(outside.standardOutput, "null\n") << point;
    }
    // Neither the no-op intent nor a tap outside leaves a command in the queue.
    EXPECT_EQ(pendingCommands(), "");
}

// Points inside the widget's rectangle but outside its rounded shape must count as outside.
TEST_F(TapCommandTest, TheTransparentCornersOfEveryFamilyTakeNoTap) {
    const std::filesystem::path entry = writeEntry(home, sampleEntry());
    struct Case {
        const char* family;
        std::vector<std::string> corners;
        std::string inside;
    };
    // The corner points lie one point in from two opposite corners, for example 1,1 and 169,169 of
    // 170 × 170. The inside point is halfway along the bottom edge and two or three points above
    // it, so it shows that the rounding refuses the corners and not a margin along the edge.
    const Case cases[] = {
        {"systemSmall", {"1,1", "169,169"}, "85,167"},
        {"systemMedium", {"363,1", "1,169"}, "182,167"},
        {"systemLarge", {"1,1", "363,381"}, "182,380"},
        {"systemExtraLarge", {"747,1", "1,381"}, "374,380"},
    };
    for (const Case& c : cases) {
        for (const std::string& corner : c.corners) {
            ChildProcessResult result = runWidgets({"tap", "--family", c.family, "--entry", entry.string(), "--at", corner});
            ASSERT_EQ(result.exitStatus, 0) << result.standardError;
            EXPECT_EQ(result.standardOutput, "null\n") << c.family << " at " << corner;
        }
        ChildProcessResult result = runWidgets({"tap", "--family", c.family, "--entry", entry.string(), "--at", c.inside});
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;
        // Close to the edge but within the shape, the tap reaches the click action.
        EXPECT_EQ(result.standardOutput, "{\"intent\":\"OrvelNoOpIntent\",\"parameters\":{}}\n") << c.family;
    }
    EXPECT_EQ(pendingCommands(), "");
}

// In the idle state a tap on an Up Next row must print "null" and not OrvelNoOpIntent: the
// disabled row does not hand the tap on to the widget's click action, and nothing is queued.
TEST_F(TapCommandTest, DisabledRowPerformsNothing) {
    OrvelNowPlayingEntry idle = sampleEntry();
    // Only the state changes; the three queued items stay in the entry.
    idle.state = PlaybackSnapshot::State::idle;
    const std::filesystem::path entry = writeEntry(home, idle);
    ChildProcessResult result = runWidgets({"tap", "--family", "systemLarge", "--entry", entry.string(), "--at", centreOf(entry, "systemLarge", "upNext.row.1")});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, "null\n");
    EXPECT_EQ(pendingCommands(), "");
}

}  // namespace
}  // namespace orvel
