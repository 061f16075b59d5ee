/*
 * Checks the JSON form of the playback snapshot from both sides: which texts decode, what a
 * snapshot encodes to, and that the one undoes the other. Documents are put together from lists of
 * keys and raw JSON texts, often with a single entry changed. fullSnapshotFields() and
 * fullSnapshot() describe the same record, once as text and once as a value, so they have to
 * change together. The rules for single fields run as one parameterized test over tables of cases.
 */
#include "shared/playback_snapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/json_object_text.h"
#include "support/json_record_keys.h"

namespace orvel {
namespace {

using Fields = testing::JsonFields;
using testing::objectText;
using testing::with;

// Values are raw JSON text, so a string carries its own quotes inside the C++ literal. These six
// keys are enough for a document to decode, and the tests for absent optionals build on them.
const Fields requiredSnapshotFields = {
    {"updatedAt", "787000000.25"}, {"state", "\"playing\""}, {"title", "\"Song\""},
    {"artist", "\"Artist\""},      {"album", "\"Album\""},   {"upNext", "[]"},
};

// The id may be left out and volumePercent may be null, while the cases further down show that a
// device without a name or supportsVolume fails the whole snapshot.
const Fields fullDeviceFields = {
    {"id", "\"device-1\""}, {"name", "\"Kitchen\""}, {"type", "\"Speaker\""},
    {"supportsVolume", "true"}, {"volumePercent", "40"},
};

const Fields fullQueueItemFields = {
    {"id", "\"q1\""},
    {"title", "\"Next\""},
    {"subtitle", "\"Someone\""},
    {"artworkURL", "\"https://i.scdn.co/image/a\""},
    {"thumbnailURL", "\"https://i.scdn.co/image/t\""},
    {"thumbnailData", "\"AAEC\""},
};

// The title is written with JSON escapes, while fullSnapshot() holds the plain UTF-8 bytes, so
// comparing the two also tests unescaping. isSaved is false on purpose of the comparison: a
// present false must stay distinct from an absent value. A new field belongs here, in
// fullSnapshot() and in the expected text of the encoding test.
Fields fullSnapshotFields() {
    return {
        {"updatedAt", "787000000.25"},
        {"state", "\"paused\""},
        {"title", "\"Caf\\u00e9 \\\"Live\\\"\""},
        {"artist", "\"Artist\""},
        {"album", "\"Album\""},
        {"playlistName", "\"Mix\""},
        {"artworkURL", "\"https://i.scdn.co/image/ab67\""},
        {"artworkCacheKey", "\"key-1\""},
        {"artworkData", "\"/9j/4AAQ\""},
        {"progressMs", "61000"},
        {"durationMs", "200000"},
        {"itemURI", "\"spotify:track:1\""},
        {"isSaved", "false"},
        {"device", objectText(fullDeviceFields)},
        {"upNext", "[" + objectText(fullQueueItemFields) + "]"},
        {"shuffle", "true"},
        {"repeatMode", "\"context\""},
    };
}

std::optional<PlaybackSnapshot> decode(const std::string& text) { return decodePlaybackSnapshot(platform::bytesFromText(text)); }

// A failed encode becomes a text that is not JSON, so a comparison fails and shows it instead of
// dereferencing an empty optional.
std::string encodeToText(const PlaybackSnapshot& snapshot) {
    std::optional<Bytes> bytes = encodePlaybackSnapshot(snapshot);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<failed>");
}

PlaybackSnapshot fullSnapshot() {
    PlaybackSnapshot snapshot;
    snapshot.updatedAt = Date::fromSecondsSinceReferenceDate(787000000.25);
    snapshot.state = PlaybackSnapshot::State::paused;
    // A hex escape in C++ runs on for as long as hex digits follow; the space after \xA9 ends it
    // here.
    snapshot.title = "Caf\xC3\xA9 \"Live\"";
    snapshot.artist = "Artist";
    snapshot.album = "Album";
    snapshot.playlistName = "Mix";
    snapshot.artworkURL = "https://i.scdn.co/image/ab67";
    snapshot.artworkCacheKey = "key-1";
    // These six bytes are the decoded form of the base64 text in fullSnapshotFields(): eight
    // characters, four for every three bytes.
    snapshot.artworkData = Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};
    snapshot.progressMs = 61000;
    snapshot.durationMs = 200000;
    snapshot.itemURI = "spotify:track:1";
    snapshot.isSaved = false;
    // Filled by position: id, name, type, supportsVolume, volumePercent. Swapping the first string
    // members in the struct could still compile and put the values in the wrong fields, and the
    // same goes for the queue item below.
    snapshot.device = PlaybackSnapshot::Device{"device-1", "Kitchen", "Speaker", true, 40};
    snapshot.upNext = {PlaybackSnapshot::QueueItem{"q1", "Next", "Someone", "https://i.scdn.co/image/a",
                                                   "https://i.scdn.co/image/t", Bytes{0x00, 0x01, 0x02}}};
    snapshot.shuffle = true;
    snapshot.repeatMode = PlaybackSnapshot::RepeatMode::context;
    return snapshot;
}

TEST(PlaybackSnapshotJsonTest, DecodesEveryField) {
    std::optional<PlaybackSnapshot> snapshot = decode(objectText(fullSnapshotFields()));
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(*snapshot, fullSnapshot());
}

TEST(PlaybackSnapshotJsonTest, TheRequiredKeysAloneDecodeWithEveryOptionalAbsent) {
    std::optional<PlaybackSnapshot> snapshot = decode(objectText(requiredSnapshotFields));
    ASSERT_TRUE(snapshot.has_value());
    // What is not set here keeps its default, so the comparison also shows that optional fields
    // stay absent and that an empty upNext array gives an empty queue.
    PlaybackSnapshot expected;
    expected.updatedAt = Date::fromSecondsSinceReferenceDate(787000000.25);
    expected.state = PlaybackSnapshot::State::playing;
    expected.title = "Song";
    expected.artist = "Artist";
    expected.album = "Album";
    EXPECT_EQ(*snapshot, expected);
}

TEST(PlaybackSnapshotJsonTest, DatesCountFromTheStartOf2001) {
    std::optional<PlaybackSnapshot> snapshot = decode(objectText(with(requiredSnapshotFields, "updatedAt", "0")));
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->updatedAt.secondsSince1970(), 978307200.0);
    // The first 15 characters reach just past the comma after the number, so a date of 0 has to be
    // written as 0 and not as 0.0.
    EXPECT_EQ(encodeToText(*snapshot).substr(0, 15), "{\"updatedAt\":0,");
}

struct FieldCase {
    std::string name;
    std::string key;  // a top-level key, or "device.<key>" / "upNext.<key>" for the sub-records
    std::optional<std::string> value;  // nothing removes the key
    bool decodes;
};

// GoogleTest calls this to show a parameter in its messages. It finds the function by argument
// type, so it has to stay in the same namespace as FieldCase.
void PrintTo(const FieldCase& fieldCase, std::ostream* stream) { *stream << fieldCase.name; }

// Starts from the full snapshot and alters one field, so a document that fails does so because of
// that field. For a sub-record the altered device or queue item is built first and then set as the
// value of its key in the snapshot.
std::string documentFor(const FieldCase& fieldCase) {
    Fields snapshot = fullSnapshotFields();
    if (fieldCase.key.starts_with("device.")) {
        // Both prefixes, "device." and "upNext.", are seven characters long, so substr(7) leaves
        // the key within the sub-record: "device.name" becomes "name".
        return objectText(with(snapshot, "device", objectText(with(fullDeviceFields, fieldCase.key.substr(7), fieldCase.value))));
    }
    if (fieldCase.key.starts_with("upNext.")) {
        std::string item = objectText(with(fullQueueItemFields, fieldCase.key.substr(7), fieldCase.value));
        // The broken item sits between two good ones: no element may be skipped.
        std::string good = objectText(fullQueueItemFields);
        return objectText(with(snapshot, "upNext", "[" + good + "," + item + "," + good + "]"));
    }
    return objectText(with(snapshot, fieldCase.key, fieldCase.value));
}

// Adds nothing to the base class but the parameter type, and gives the three tables below one
// suite name to attach to.
class SnapshotFieldRuleTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(SnapshotFieldRuleTest, DecodesOnlyWhenTheRulesAllowIt) {
    const FieldCase& fieldCase = GetParam();
    std::optional<PlaybackSnapshot> snapshot = decode(documentFor(fieldCase));
    // Compares against the expected outcome instead of asserting success, so the same body serves
    // accepted and rejected cases; on failure it prints the whole document.
    EXPECT_EQ(snapshot.has_value(), fieldCase.decodes) << documentFor(fieldCase);
}

// For a required key, null is as bad as leaving it out, and a value of another JSON type is not
// converted: "787000000" in quotes is no date. Enum texts must match in case, so "Playing" fails.
// One bad element in upNext fails the whole snapshot. The lambda turns each case name into part of
// the test name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    RequiredKeys, SnapshotFieldRuleTest,
    ::testing::Values(FieldCase{"updatedAtMissing", "updatedAt", std::nullopt, false},
                    FieldCase{"updatedAtNull", "updatedAt", "null", false},
                    FieldCase{"updatedAtString", "updatedAt", "\"787000000\"", false},
                    FieldCase{"stateMissing", "state", std::nullopt, false},
                    FieldCase{"stateUnknown", "state", "\"stopped\"", false},
                    FieldCase{"stateCapitalised", "state", "\"Playing\"", false},
                    FieldCase{"stateNumber", "state", "0", false},
                    FieldCase{"titleMissing", "title", std::nullopt, false},
                    FieldCase{"titleNull", "title", "null", false},
                    FieldCase{"titleNumber", "title", "1", false},
                    FieldCase{"artistArray", "artist", "[\"a\"]", false},
                    FieldCase{"albumMissing", "album", std::nullopt, false},
                    FieldCase{"upNextMissing", "upNext", std::nullopt, false},
                    FieldCase{"upNextNull", "upNext", "null", false},
                    FieldCase{"upNextObject", "upNext", "{}", false},
                    FieldCase{"upNextNullElement", "upNext", "[null]", false},
                    FieldCase{"upNextStringElement", "upNext", "[\"q1\"]", false}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return info.param.name; });

// An optional key may be null, but a value of the wrong type or form still fails the whole
// snapshot instead of reading as absent. Integers may be spelled 61000.0 but not 61000.5, and must
// fit 64 bits: 9223372036854775808 is one too many, while its negative is the lowest that fits.
// Base64 needs its full length and no line breaks, so seven characters fail, yet an empty text is
// valid data. A URL may be relative but not empty, and a space or non-ASCII letter fails even when
// written as a JSON escape, since the check sees the unescaped text.
INSTANTIATE_TEST_SUITE_P(
    OptionalKeys, SnapshotFieldRuleTest,
    ::testing::Values(FieldCase{"isSavedNull", "isSaved", "null", true},
                    FieldCase{"isSavedNumber", "isSaved", "1", false},
                    FieldCase{"isSavedString", "isSaved", "\"true\"", false},
                    FieldCase{"shuffleNumber", "shuffle", "0", false},
                    FieldCase{"repeatModeNull", "repeatMode", "null", true},
                    FieldCase{"repeatModeUnknown", "repeatMode", "\"all\"", false},
                    FieldCase{"repeatModeCapitalised", "repeatMode", "\"Track\"", false},
                    FieldCase{"playlistNameNumber", "playlistName", "5", false},
                    FieldCase{"progressMsNull", "progressMs", "null", true},
                    FieldCase{"progressMsWholeDouble", "progressMs", "61000.0", true},
                    FieldCase{"progressMsFraction", "progressMs", "61000.5", false},
                    FieldCase{"progressMsBeyondRange", "progressMs", "9223372036854775808", false},
                    FieldCase{"progressMsLowest", "progressMs", "-9223372036854775808", true},
                    FieldCase{"durationMsString", "durationMs", "\"200000\"", false},
                    FieldCase{"durationMsBoolean", "durationMs", "true", false},
                    FieldCase{"artworkDataNull", "artworkData", "null", true},
                    FieldCase{"artworkDataEmpty", "artworkData", "\"\"", true},
                    FieldCase{"artworkDataUnpadded", "artworkData", "\"/9j/4AA\"", false},
                    FieldCase{"artworkDataLineBreak", "artworkData", "\"/9j/\\n4AAQ\"", false},
                    FieldCase{"artworkDataEscapedSlashes", "artworkData", "\"\\/9j\\/4AAQ\"", true},
                    FieldCase{"artworkDataArray", "artworkData", "[255,216]", false},
                    FieldCase{"artworkURLEmpty", "artworkURL", "\"\"", false},
                    FieldCase{"artworkURLWithSpace", "artworkURL", "\"https://a.b/c d\"", false},
                    FieldCase{"artworkURLEscapedSpace", "artworkURL", "\"https://a.b/c\\u0020d\"", false},
                    FieldCase{"artworkURLNonAscii", "artworkURL", "\"https://a.b/caf\\u00e9\"", false},
                    FieldCase{"artworkURLRelative", "artworkURL", "\"images/a.png\"", true},
                    FieldCase{"artworkURLNumber", "artworkURL", "7", false},
                    FieldCase{"deviceNull", "device", "null", true},
                    FieldCase{"deviceArray", "device", "[]", false},
                    FieldCase{"deviceString", "device", "\"Kitchen\"", false}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return info.param.name; });

// A fault inside the device or a queue item fails the whole snapshot; the device is not dropped
// and the item is not skipped. Unknown keys are ignored at all three levels, even with nested
// values, so a writer can add keys without breaking this reader. A required key inside an optional
// record is still required once that record is present.
INSTANTIATE_TEST_SUITE_P(
    SubRecords, SnapshotFieldRuleTest,
    ::testing::Values(FieldCase{"deviceNameMissing", "device.name", std::nullopt, false},
                    FieldCase{"deviceTypeNull", "device.type", "null", false},
                    FieldCase{"deviceSupportsVolumeMissing", "device.supportsVolume", std::nullopt, false},
                    FieldCase{"deviceSupportsVolumeNumber", "device.supportsVolume", "1", false},
                    FieldCase{"deviceIdMissing", "device.id", std::nullopt, true},
                    FieldCase{"deviceIdNumber", "device.id", "3", false},
                    FieldCase{"deviceVolumeNull", "device.volumePercent", "null", true},
                    FieldCase{"deviceVolumeFraction", "device.volumePercent", "40.5", false},
                    FieldCase{"deviceUnknownKey", "device.color", "{\"nested\":[1,2]}", true},
                    FieldCase{"itemIdMissing", "upNext.id", std::nullopt, false},
                    FieldCase{"itemSubtitleNull", "upNext.subtitle", "null", false},
                    FieldCase{"itemThumbnailBadBase64", "upNext.thumbnailData", "\"AAE\"", false},
                    FieldCase{"itemThumbnailNull", "upNext.thumbnailData", "null", true},
                    FieldCase{"itemThumbnailURLBad", "upNext.thumbnailURL", "\"http://[x]/\"", false},
                    FieldCase{"itemArtworkURLMissing", "upNext.artworkURL", std::nullopt, true},
                    FieldCase{"itemUnknownKey", "upNext.explicit", "true", true},
                    FieldCase{"topLevelUnknownKey", "schemaVersion", "[{\"any\":null}]", true}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return info.param.name; });

TEST(PlaybackSnapshotJsonTest, ATopLevelThatIsNoObjectFails) {
    for (const char* text : {"[]", "null", "\"snapshot\"", "1", ""}) EXPECT_FALSE(decode(text).has_value()) << text;
}

TEST(PlaybackSnapshotJsonTest, ADuplicateKeyFailsTheDocument) {
    Fields fields = requiredSnapshotFields;
    // emplace_back appends a second title instead of replacing the first as with() is used to do,
    // so the text really holds the key twice. Neither value wins; the document is refused.
    fields.emplace_back("title", "\"Other\"");
    EXPECT_FALSE(decode(objectText(fields)).has_value());
}

TEST(PlaybackSnapshotJsonTest, EncodesCompactlyInDeclarationOrder) {
    // The text is compared as a whole, so key order, the lack of spaces and the escaping all
    // count: quotes are escaped, slashes are not, and é is written as itself. That letter has to
    // match the bytes C3 A9 in fullSnapshot(), so this source must stay UTF-8.
    std::string expected =
        R"({"updatedAt":787000000.25,"state":"paused","title":"Café \"Live\"","artist":"Artist","album":"Album",)"
        R"("playlistName":"Mix","artworkURL":"https://i.scdn.co/image/ab67","artworkCacheKey":"key-1",)"
        R"("artworkData":"/9j/4AAQ","progressMs":61000,"durationMs":200000,"itemURI":"spotify:track:1",)"
        R"("isSaved":false,"device":{"id":"device-1","name":"Kitchen","type":"Speaker","supportsVolume":true,)"
        R"("volumePercent":40},"upNext":[{"id":"q1","title":"Next","subtitle":"Someone",)"
        R"("artworkURL":"https://i.scdn.co/image/a","thumbnailURL":"https://i.scdn.co/image/t",)"
        R"("thumbnailData":"AAEC"}],"shuffle":true,"repeatMode":"context"})";
    EXPECT_EQ(encodeToText(fullSnapshot()), expected);
}

TEST(PlaybackSnapshotJsonTest, AbsentOptionalsAreLeftOutAndAnEmptyQueueIsWritten) {
    std::optional<PlaybackSnapshot> snapshot = decode(objectText(requiredSnapshotFields));
    ASSERT_TRUE(snapshot.has_value());
    // Leaves out the two optional members of the device, id and volumePercent, so its object has
    // to start with name.
    snapshot->device = PlaybackSnapshot::Device{std::nullopt, "Phone", "Smartphone", false, std::nullopt};
    // An empty queue is written as [] while absent optionals vanish, because upNext is a required
    // key and the decoder refuses a snapshot without it.
    EXPECT_EQ(encodeToText(*snapshot),
              R"({"updatedAt":787000000.25,"state":"playing","title":"Song","artist":"Artist","album":"Album",)"
              R"("device":{"name":"Phone","type":"Smartphone","supportsVolume":false},"upNext":[]})");
}

TEST(PlaybackSnapshotJsonTest, EncodedTextDecodesToAnEqualSnapshot) {
    PlaybackSnapshot snapshot = fullSnapshot();
    // The NUL is added as a separate character because a literal with one inside would be cut off
    // there when turned into a std::string.
    snapshot.title = std::string("controls \x01\x1F\t\n and \\ quotes \" and \xF0\x9F\x8E\xB5 and a NUL ") + '\0' + " inside";
    snapshot.playlistName.reset();
    snapshot.updatedAt = Date::fromSecondsSinceReferenceDate(0.1);
    snapshot.progressMs = std::numeric_limits<std::int64_t>::min();
    // The highest 64-bit integer has no exact double; passing through one would round it up to
    // 9223372036854775808, which the decoder refuses. The round trip therefore shows that integers
    // stay integers.
    snapshot.durationMs = std::numeric_limits<std::int64_t>::max();
    Bytes artwork(1000);
    // The cast keeps the low eight bits, so index 37 gives 259 - 256 = 3. As 7 is odd, every byte
    // value turns up within 256 steps. A length of 1000 is one more than a multiple of three, so
    // the base64 text ends in padding.
    for (std::size_t index = 0; index < artwork.size(); ++index) artwork[index] = static_cast<std::uint8_t>(index * 7);
    snapshot.artworkData = artwork;
    // Empty strings and empty thumbnail data must come back as present but empty, next to two URLs
    // that are absent.
    snapshot.upNext.push_back(PlaybackSnapshot::QueueItem{"q2", "", "", std::nullopt, std::nullopt, Bytes{}});

    std::optional<Bytes> encoded = encodePlaybackSnapshot(snapshot);
    ASSERT_TRUE(encoded.has_value());
    // Only the absent key is looked for in the text, since the comparison below cannot tell a key
    // left out from one written as null.
    EXPECT_EQ(std::string(encoded->begin(), encoded->end()).find("playlistName"), std::string::npos);
    std::optional<PlaybackSnapshot> decoded = decodePlaybackSnapshot(*encoded);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, snapshot);
}

TEST(PlaybackSnapshotJsonTest, AnUnknownKeyIsNotWrittenBack) {
    std::optional<PlaybackSnapshot> snapshot = decode(objectText(with(requiredSnapshotFields, "extra", "1")));
    ASSERT_TRUE(snapshot.has_value());
    // The decoder keeps nothing of keys it does not know, so a snapshot that is read and written
    // again loses them.
    EXPECT_EQ(encodeToText(*snapshot).find("extra"), std::string::npos);
}

TEST(PlaybackSnapshotJsonTest, ValuesJsonCannotCarryFailTheEncode) {
    struct Case {
        const char* name;
        // The lambdas in the table capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*change)(PlaybackSnapshot&);
    };
    // JSON has no number for infinity or NaN. The bytes C3 28 are not UTF-8, as C3 must be
    // followed by a byte from 80 to BF. URLs are held to the decoder's rules when written too, so
    // a text that the decoder would refuse for its URL is not produced.
    const Case cases[] = {
        {"infiniteDate", [](PlaybackSnapshot& s) { s.updatedAt = Date::fromSecondsSinceReferenceDate(std::numeric_limits<double>::infinity()); }},
        {"notANumberDate", [](PlaybackSnapshot& s) { s.updatedAt = Date::fromSecondsSinceReferenceDate(std::nan("")); }},
        {"invalidUtf8Title", [](PlaybackSnapshot& s) { s.title = "bad \xC3\x28 text"; }},
        {"invalidUtf8DeviceName", [](PlaybackSnapshot& s) { s.device->name = std::string(1, '\xFF'); }},
        {"unparsableURL", [](PlaybackSnapshot& s) { s.artworkURL = "https://a.b/c d"; }},
        {"emptyQueueItemURL", [](PlaybackSnapshot& s) { s.upNext[0].thumbnailURL = ""; }},
    };
    for (const Case& testCase : cases) {
        // Built anew for each case so that one change is tested at a time. The full snapshot is
        // needed because two of the changes reach into the device and the first queue item without
        // checking that they exist.
        PlaybackSnapshot snapshot = fullSnapshot();
        testCase.change(snapshot);
        EXPECT_FALSE(encodePlaybackSnapshot(snapshot).has_value()) << testCase.name;
    }
}

TEST(PlaybackSnapshotJsonTest, SnapshotsDifferingInOneFieldAreNotEqual) {
    PlaybackSnapshot first = fullSnapshot();
    PlaybackSnapshot second = fullSnapshot();
    EXPECT_EQ(first, second);
    second.itemURI = "spotify:track:2";
    EXPECT_NE(first, second);
    // Undoes the itemURI change, so the next difference is the thumbnail byte alone. It sits
    // inside a vector within an optional within a list, which shows that equality looks all the
    // way down.
    second = fullSnapshot();
    second.upNext[0].thumbnailData->push_back(0);
    EXPECT_NE(first, second);
}

TEST(PlaybackSnapshotJsonTest, EachRecordReadsTheKeysItWrites) {
    const Bytes text = *encodePlaybackSnapshot(fullSnapshot());
    auto decodesBack = [](std::span<const std::uint8_t> candidate) {
        // A failed decode gives an empty optional, which is unequal to any snapshot, so it counts
        // as false without a separate check.
        return decodePlaybackSnapshot(candidate) == fullSnapshot();
    };
    // locate finds the record's object within the parsed document, and keys lists what that object
    // is expected to contain. A field added to a record has to be added to its list here as well.
    struct Record {
        const char* name;
        testing::JsonObjectLocator locate;
        std::vector<std::string> keys;
    };
    const Record records[] = {
        {"snapshot", [](json::JsonValue root) { return std::optional(root); },
         {"updatedAt", "state", "title", "artist", "album", "playlistName", "artworkURL", "artworkCacheKey",
          "artworkData", "progressMs", "durationMs", "itemURI", "isSaved", "device", "upNext", "shuffle",
          "repeatMode"}},
        {"device", [](json::JsonValue root) { return json::memberOf(root, "device"); },
         {"id", "name", "type", "supportsVolume", "volumePercent"}},
        {"queue item",
         [](json::JsonValue root) -> std::optional<json::JsonValue> {
             std::optional<json::JsonValue> queue = json::memberOf(root, "upNext");
             // Must come before the step to the next index: in an empty array there is no element
             // there to point at.
             if (!queue || json::elementCount(*queue) == 0) return std::nullopt;
             // Relies on the document placing the first element of an array directly after the
             // array itself, so the first queue item is one index further on.
             return json::JsonValue{queue->document, queue->index + 1};
         },
         {"id", "title", "subtitle", "artworkURL", "thumbnailURL", "thumbnailData"}},
    };
    for (const Record& record : records) {
        SCOPED_TRACE(record.name);
        testing::expectKeysWrittenAreKeysRead(text, record.locate, decodesBack, record.keys);
    }
}

}  // namespace
}  // namespace orvel
