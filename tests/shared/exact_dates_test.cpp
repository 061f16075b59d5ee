// A date read from the host's JSON is written back as the very same double.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/system/json_reader.h"
#include "shared/command_queue.h"
#include "shared/json_fields.h"
#include "shared/playback_snapshot.h"
#include "support/awkward_dates.h"

namespace orvel {
namespace {

using testing::awkwardDates;
using testing::bitsOf;

// The date text is pasted in unquoted and digit for digit; taking a double here would format the
// number anew before the decoder saw it. The other keys are present because a snapshot needs them
// to decode.
std::string snapshotText(const std::string& updatedAt) {
    return R"({"updatedAt":)" + updatedAt +
           R"(,"state":"playing","title":"Song","artist":"Artist","album":"Album","upNext":[]})";
}

// The id is a proper UUID and the command a known one, because a bad value in either makes the
// whole list undecodable and the date would never be reached.
std::string requestListText(const std::string& createdAt) {
    return R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","command":"next","createdAt":)" + createdAt + "}]";
}

// The number written under key in the object at root, or in the first element when root is an array.
std::optional<double> writtenNumber(const platform::Bytes& text, std::string_view key) {
    // The document is kept in this function until the number has been read, since the values are
    // places within it. The result is empty when the text does not parse, the array has no
    // elements, the key is absent or its value is no number.
    std::optional<json::JsonDocument> document = json::parseJson(text);
    if (!document) return std::nullopt;
    json::JsonValue object = json::rootOf(*document);
    if (json::kindOf(object) == json::JsonKind::array) {
        std::optional<json::JsonValue> first;
        json::forEachElement(object, [&](json::JsonValue element) {
            first = element;
            // Returning false ends the walk, so the first element is the one kept.
            return false;
        });
        if (!first) return std::nullopt;
        object = *first;
    }
    std::optional<json::JsonValue> value = json::memberOf(object, key);
    return value ? json::doubleOf(*value) : std::nullopt;
}

TEST(ExactDatesTest, ADateValueReadsAndWritesTheSameBits) {
    for (const auto& date : awkwardDates()) {
        std::optional<json::JsonDocument> document = json::parseJson(date.text);
        ASSERT_TRUE(document) << date.text;
        platform::Date decoded;
        ASSERT_TRUE(json::decodeValue(json::rootOf(*document), decoded)) << date.text;
        // Bits are compared because == takes 0.0 and -0.0 as equal.
        EXPECT_EQ(bitsOf(decoded.secondsSinceReferenceDate()), bitsOf(date.seconds)) << date.text;

        json::JsonWriter writer;
        json::encodeValue(writer, decoded);
        std::optional<platform::Bytes> written = json::finishJson(std::move(writer));
        ASSERT_TRUE(written) << date.text;
        std::optional<json::JsonDocument> reread = json::parseJson(*written);
        ASSERT_TRUE(reread) << date.text << " written as " << platform::asText(*written);
        // The written text is read as a plain number and not as a Date, so the check is on the
        // number in the JSON itself, not on what the date decoder makes of it.
        std::optional<double> seconds = json::doubleOf(json::rootOf(*reread));
        ASSERT_TRUE(seconds) << date.text << " written as " << platform::asText(*written);
        EXPECT_EQ(bitsOf(*seconds), bitsOf(date.seconds)) << date.text << " written as " << platform::asText(*written);
    }
}

TEST(ExactDatesTest, TheSnapshotsUpdatedAtComesBackToTheBit) {
    for (const auto& date : awkwardDates()) {
        std::optional<PlaybackSnapshot> snapshot = decodePlaybackSnapshot(platform::bytesFromText(snapshotText(date.text)));
        ASSERT_TRUE(snapshot) << date.text;
        EXPECT_EQ(bitsOf(snapshot->updatedAt.secondsSinceReferenceDate()), bitsOf(date.seconds)) << date.text;

        std::optional<platform::Bytes> encoded = encodePlaybackSnapshot(*snapshot);
        ASSERT_TRUE(encoded) << date.text;
        // Looks at the number in the text on its own, so that an error made alike by the
        // snapshot's encoder and decoder cannot cancel out.
        std::optional<double> written = writtenNumber(*encoded, "updatedAt");
        ASSERT_TRUE(written) << platform::asText(*encoded);
        EXPECT_EQ(bitsOf(*written), bitsOf(date.seconds)) << date.text << " written as " << platform::asText(*encoded);
        // Both sides are optionals, and snapshot is known to hold a value here, so a failed decode
        // cannot compare equal.
        EXPECT_EQ(decodePlaybackSnapshot(*encoded), snapshot) << date.text;
    }
}

TEST(ExactDatesTest, ARequestsCreatedAtComesBackToTheBit) {
    for (const auto& date : awkwardDates()) {
        std::optional<std::vector<OrvelWidgetCommandRequest>> list =
            decodePendingCommands(platform::bytesFromText(requestListText(date.text)));
        // The size is tested before front() is used below, which needs a list that is not empty.
        ASSERT_TRUE(list && list->size() == 1) << date.text;
        EXPECT_EQ(bitsOf(list->front().createdAt.secondsSinceReferenceDate()), bitsOf(date.seconds)) << date.text;

        std::optional<platform::Bytes> encoded = encodePendingCommands(*list);
        ASSERT_TRUE(encoded) << date.text;
        // The encoded list is an array at the top level, so writtenNumber() looks inside its first
        // element, the only one here.
        std::optional<double> written = writtenNumber(*encoded, "createdAt");
        ASSERT_TRUE(written) << platform::asText(*encoded);
        EXPECT_EQ(bitsOf(*written), bitsOf(date.seconds)) << date.text << " written as " << platform::asText(*encoded);
    }
}

}  // namespace
}  // namespace orvel
