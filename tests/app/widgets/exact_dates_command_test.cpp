// Dates the host wrote come out of orvel-widgets, and are written back by it, to the last bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/defaults/defaults_suite.h"
#include "platform/container/shared_container.h"
#include "platform/system/atomic_file.h"
#include "platform/system/build_identifiers.h"
#include "platform/system/json_reader.h"
#include "shared/command_queue.h"
#include "shared/shared_store.h"
#include "support/awkward_dates.h"
#include "support/child_process.h"
#include "support/xdg_home.h"

namespace orvel {
namespace {

using testing::AwkwardDate;
using testing::awkwardDates;
using testing::bitsOf;

// Starts the built executable as a separate process and returns once it has a result, so the tests
// judge it by exit status, output and stored data.
testing::ChildProcessResult runWidgets(std::vector<std::string> arguments) {
    return testing::runChildProcess(ORVEL_WIDGETS_EXECUTABLE, std::move(arguments));
}

// Opens the suite anew on each call, so a read made after a child has run goes through a handle
// that is younger than the child's writes.
platform::DefaultsSuite suite() { return *platform::DefaultsSuite::open(platform::appGroupIdentifier); }

// googletest builds a new fixture object for each test, so the tests share no stored data. Within
// one test the home is shared by all rounds of its loop, and each round overwrites the values that
// the round before it left.
class ExactDatesCommand : public ::testing::Test {
protected:
    // Created together with its container folder, because storeSnapshot writes a file straight
    // into that folder.
    testing::TemporaryXdgHome home{testing::TemporaryXdgHome::Container::create};

    std::filesystem::path snapshotFile() const { return home.containerFolder() / std::string(snapshotFileName); }

    // Both copies, as the host writes them: the number's text exactly as given.
    void storeSnapshot(const std::string& updatedAt) const {
        // The text is spliced in without quotes, so it has to be a valid JSON number: "1.5" gives
        // {"updatedAt":1.5,"state":... No double is formatted on the way, which would let the
        // test's own rounding hide a change. isSaved starts as false, so one toggle must turn it
        // to true.
        const std::string text = R"({"updatedAt":)" + updatedAt +
                                 R"(,"state":"playing","title":"Song","artist":"Artist","album":"Album",)"
                                 R"("isSaved":false,"upNext":[]})";
        // ASSERT_ macros return from the function they stand in, which is why this helper returns
        // void.
        ASSERT_TRUE(platform::writeFileAtomically(snapshotFile(), platform::bytesFromText(text)));
        ASSERT_TRUE(suite().setObject(snapshotDefaultsKey, platform::bytesFromText(text)));
    }
};

// The number under key in the JSON object text, or under key in each element of an array.
std::vector<double> numbersUnder(std::string_view text, std::string_view key) {
    // Text that does not parse, a missing key and a value that is no number all add nothing to the
    // result. Callers therefore check the size before they index into it.
    std::vector<double> numbers;
    std::optional<json::JsonDocument> document = json::parseJson(text);
    if (!document) return numbers;
    auto take = [&](json::JsonValue object) {
        std::optional<json::JsonValue> value = json::memberOf(object, key);
        // Skips an element without a number under key instead of putting a placeholder in its
        // place, so a lost date shows up as a smaller count.
        if (std::optional<double> number = value ? json::doubleOf(*value) : std::nullopt) numbers.push_back(*number);
        return true;
    };
    json::JsonValue root = json::rootOf(*document);
    if (json::kindOf(root) == json::JsonKind::array) {
        json::forEachElement(root, take);
    } else {
        take(root);
    }
    return numbers;
}

// Bad JSON and a missing flag both give an empty optional. That compares unequal to true as well
// as to false, so a caller's comparison with true fails for a lost flag too.
std::optional<bool> savedFlagOf(std::string_view text) {
    std::optional<json::JsonDocument> document = json::parseJson(text);
    if (!document) return std::nullopt;
    std::optional<json::JsonValue> value = json::memberOf(json::rootOf(*document), "isSaved");
    return value ? json::booleanOf(*value) : std::nullopt;
}

// A file that cannot be read gives an empty text. That is not valid JSON, so the checks on the
// flag and on the number count fail without a separate check of the file.
std::string fileText(const std::filesystem::path& file) {
    std::optional<platform::Bytes> bytes = platform::readWholeFile(file);
    return bytes ? std::string(platform::asText(*bytes)) : std::string();
}

TEST_F(ExactDatesCommand, SnapshotAndTimelinePrintTheStoredUpdatedAt) {
    for (const AwkwardDate& date : awkwardDates()) {
        storeSnapshot(date.text);
        const auto snapshot = runWidgets({"snapshot"});
        ASSERT_EQ(snapshot.exitStatus, 0) << date.text << ": " << snapshot.standardError;
        const std::vector<double> printed = numbersUnder(snapshot.standardOutput, "playbackUpdatedAt");
        ASSERT_EQ(printed.size(), 1u) << snapshot.standardOutput;
        // Comparing bit patterns allows no tolerance, where EXPECT_DOUBLE_EQ would accept
        // neighbouring doubles. It also tells -0.0 from 0.0, which == does not.
        EXPECT_EQ(bitsOf(printed[0]), bitsOf(date.seconds)) << date.text << " printed as " << snapshot.standardOutput;

        const auto timeline = runWidgets({"timeline"});
        ASSERT_EQ(timeline.exitStatus, 0) << date.text << ": " << timeline.standardError;
        const std::string marker = R"("playbackUpdatedAt":)";
        // In a timeline the date sits inside an entry of the "entries" array, where numbersUnder
        // does not look, so its text is cut out of the output instead.
        const std::size_t position = timeline.standardOutput.find(marker);
        ASSERT_NE(position, std::string::npos) << timeline.standardOutput;
        // The marker is 20 characters long and holds neither a comma nor a brace, so a search from
        // its start stops behind the number. With the marker at 10 and the number 1.5, the
        // delimiter is at 33 and the length is 33 - 10 - 20 = 3.
        const std::string number = timeline.standardOutput.substr(
            position + marker.size(), timeline.standardOutput.find_first_of(",}", position) - position - marker.size());
        // Wrapping the digits as {"n":1.5} sends them through the same JSON number parser that
        // read the snapshot output.
        const std::vector<double> inTimeline = numbersUnder(R"({"n":)" + number + "}", "n");
        ASSERT_EQ(inTimeline.size(), 1u) << timeline.standardOutput;
        EXPECT_EQ(bitsOf(inTimeline[0]), bitsOf(date.seconds)) << date.text << " in " << timeline.standardOutput;
    }
}

TEST_F(ExactDatesCommand, TheSaveToggleRewritesOnlyTheSavedFlag) {
    for (const AwkwardDate& date : awkwardDates()) {
        // Storing again in each round sets isSaved back to false. Without that, the toggle would
        // give true and false in turn.
        storeSnapshot(date.text);
        const auto result = runWidgets({"perform", "OrvelPlaybackIntent", "action=toggleSaved"});
        ASSERT_EQ(result.exitStatus, 0) << date.text << ": " << result.standardError;

        const std::string file = fileText(snapshotFile());
        std::optional<platform::Bytes> stored = suite().dataForKey(snapshotDefaultsKey);
        ASSERT_TRUE(stored);
        const std::string defaults(platform::asText(*stored));
        // The snapshot is kept in two places, the container file and the defaults suite, and the
        // toggle has to rewrite both with the date unchanged.
        for (const std::string& copy : {file, defaults}) {
            EXPECT_EQ(savedFlagOf(copy), true) << copy;
            const std::vector<double> written = numbersUnder(copy, "updatedAt");
            ASSERT_EQ(written.size(), 1u) << copy;
            EXPECT_EQ(bitsOf(written[0]), bitsOf(date.seconds)) << date.text << " written back as " << copy;
        }
    }
}

TEST_F(ExactDatesCommand, AnEnqueueLeavesEarlierRequestsDatesAlone) {
    const std::vector<AwkwardDate> dates = awkwardDates();
    // One place under the cap stays free for the request that the child adds.
    const std::size_t kept = pendingCommandsCap - 1;  // all of them survive the one new request
    // Takes the dates in batches of at most kept. With 5 dates and room for 2, the batches start
    // at 0, 2 and 4 and hold 2, 2 and 1 dates; std::min shortens the last one.
    for (std::size_t first = 0; first < dates.size(); first += kept) {
        std::vector<double> expected;
        std::string list = "[";
        for (std::size_t index = first; index < std::min(first + kept, dates.size()); ++index) {
            std::string id = std::to_string(index);
            // Pads the index with zeros to the 12 digits of a UUID's last group, so 7 ends in
            // 000000000007. The ids stay distinct, as the index does not start again with a new
            // batch.
            id = "00000000-0000-4000-8000-" + std::string(12 - id.size(), '0') + id;
            // The list starts as "[", so a length above 1 means that an element is already there
            // and needs a comma after it.
            if (list.size() > 1) list += ",";
            list += std::string(R"({"id":")") + id + R"(","command":"next","createdAt":)" + dates[index].text + "}";
            expected.push_back(dates[index].seconds);
        }
        list += "]";
        // Replaces the whole queue, including the request that the child added in the round
        // before.
        ASSERT_TRUE(suite().setObject(pendingCommandsDefaultsKey, platform::bytesFromText(list)));

        const auto result = runWidgets({"perform", "OrvelPlaybackIntent", "action=togglePlayback"});
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;

        std::optional<platform::Bytes> stored = suite().dataForKey(pendingCommandsDefaultsKey);
        ASSERT_TRUE(stored);
        const std::string text(platform::asText(*stored));
        std::vector<double> written = numbersUnder(text, "createdAt");
        ASSERT_EQ(written.size(), expected.size() + 1) << text;
        // Old requests must keep their order at the front. The one number beyond them belongs to
        // the new request, whose date the test cannot know beforehand, so it is counted but not
        // compared.
        for (std::size_t index = 0; index < expected.size(); ++index) {
            EXPECT_EQ(bitsOf(written[index]), bitsOf(expected[index]))
                << dates[first + index].text << " written back in " << text;
        }
    }
}

}  // namespace
}  // namespace orvel
