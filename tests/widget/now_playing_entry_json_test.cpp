/*
 * Pins the JSON text of a now-playing entry character for character and checks which documents the
 * decoder takes or refuses. The cases start from an entry with all its optional fields set or from
 * one that is nearly default, and send it through the encoder, the decoder or both. Refused
 * documents are made by editing one spot of a valid text. Encoder and decoder both report failure
 * as an empty optional.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/json_record_keys.h"
#include "widget/now_playing_entry.h"

namespace orvel {
namespace {

OrvelNowPlayingEntry fullEntry() {
    OrvelNowPlayingEntry entry;
    // Half a second has an exact binary form, so the number is written as 787000100.5 with no
    // rounding digits.
    entry.date = Date::fromSecondsSinceReferenceDate(787000100.5);
    entry.title = "Song";
    entry.artist = "Artist";
    entry.album = "Album";
    entry.playlistName = "Mix";
    // Three bytes fill four Base64 characters, "/9j/", without padding. The single byte of the
    // thumbnail below needs it, "AQ==", so both forms are covered.
    entry.artworkData = Bytes{0xFF, 0xD8, 0xFF};
    entry.state = PlaybackSnapshot::State::playing;
    entry.playbackUpdatedAt = Date::fromSecondsSinceReferenceDate(787000000);
    entry.progressMs = 1000;
    entry.durationMs = 2000;
    entry.isSaved = true;
    entry.device = PlaybackSnapshot::Device{"orvel.local", "Mac", "Computer", true, 55};
    entry.upNext = {PlaybackSnapshot::QueueItem{"q1", "Next", "Someone", std::nullopt, "https://a.b/t.jpg", Bytes{1}}};
    entry.appearance = OrvelWidgetAppearance::neutralDark;
    entry.clickAction = OrvelWidgetClickAction::openPlayer;
    entry.isHostActive = true;
    return entry;
}

std::string encodeToText(const OrvelNowPlayingEntry& entry) {
    std::optional<Bytes> bytes = encodeNowPlayingEntry(entry);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<failed>");
}

TEST(NowPlayingEntryJsonTest, WritesTheFieldNamesInDeclarationOrder) {
    // The comparison is on text and not on parsed JSON, so key order, spacing and number form
    // count too: a whole number of seconds has no decimal part, and the slashes in the URL are not
    // escaped.
    EXPECT_EQ(encodeToText(fullEntry()),
              R"({"date":787000100.5,"title":"Song","artist":"Artist","album":"Album","playlistName":"Mix",)"
              R"("artworkData":"/9j/","state":"playing","playbackUpdatedAt":787000000,"progressMs":1000,)"
              R"("durationMs":2000,"isSaved":true,"device":{"id":"orvel.local","name":"Mac","type":"Computer",)"
              R"("supportsVolume":true,"volumePercent":55},"upNext":[{"id":"q1","title":"Next","subtitle":"Someone",)"
              R"("thumbnailURL":"https://a.b/t.jpg","thumbnailData":"AQ=="}],"appearance":"neutralDark",)"
              R"("clickAction":"openPlayer","isHostActive":true})");
}

TEST(NowPlayingEntryJsonTest, AbsentFieldsAreLeftOutAndTheTextReadsBack) {
    OrvelNowPlayingEntry entry;
    entry.title = "Orvel is ready";
    entry.artist = "Connect Spotify to begin";
    entry.album = "Artwork First";
    // Only three texts are set, so the expected string also fixes the defaults. Unset optionals
    // leave no key, while an empty queue is still written as [].
    std::string text = encodeToText(entry);
    EXPECT_EQ(text,
              R"({"date":0,"title":"Orvel is ready","artist":"Connect Spotify to begin","album":"Artwork First",)"
              R"("state":"unavailable","playbackUpdatedAt":0,"upNext":[],"appearance":"artworkFirst",)"
              R"("clickAction":"openOrvel","isHostActive":false})");
    EXPECT_EQ(decodeNowPlayingEntry(platform::bytesFromText(text)), entry);
    EXPECT_EQ(decodeNowPlayingEntry(*encodeNowPlayingEntry(fullEntry())), fullEntry());
}

TEST(NowPlayingEntryJsonTest, DecodingFollowsTheStrictRules) {
    std::string text = encodeToText(fullEntry());
    // Changes the first match in a copy of the text. The fragment must occur: otherwise find gives
    // npos and replace throws std::out_of_range, so an outdated fragment cannot pass unnoticed.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    // One breach each: a number for a boolean, a required key left out, an enum value in the wrong
    // case, null for a required field, Base64 of three characters without padding, a device
    // without its name, and text for a date.
    const std::string invalid[] = {
        replaced(R"("isHostActive":true)", R"("isHostActive":1)"),
        replaced(R"(,"isHostActive":true)", ""),
        replaced(R"("appearance":"neutralDark")", R"("appearance":"NeutralDark")"),
        replaced(R"("clickAction":"openPlayer")", R"("clickAction":null)"),
        replaced(R"("artworkData":"/9j/")", R"("artworkData":"/9j")"),
        replaced(R"("name":"Mac",)", ""),
        replaced(R"("date":787000100.5)", R"("date":"now")"),
    };
    for (const std::string& document : invalid) {
        EXPECT_FALSE(decodeNowPlayingEntry(platform::bytesFromText(document)).has_value()) << document;
    }
    // Null in an optional field reads as absent, and an unknown key is skipped whatever its value.
    std::optional<OrvelNowPlayingEntry> withNulls = decodeNowPlayingEntry(
        platform::bytesFromText(replaced(R"("isSaved":true)", R"("isSaved":null,"unknown":[1])")));
    ASSERT_TRUE(withNulls.has_value());
    EXPECT_FALSE(withNulls->isSaved.has_value());
}

TEST(NowPlayingEntryJsonTest, ANonFiniteDateFailsTheEncode) {
    OrvelNowPlayingEntry entry = fullEntry();
    // JSON has no form for NaN. The rest of the entry is known to encode, so the failure can only
    // come from this date.
    entry.playbackUpdatedAt = Date::fromSecondsSinceReferenceDate(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(encodeNowPlayingEntry(entry).has_value());
}

TEST(NowPlayingEntryJsonTest, ReadsTheKeysItWrites) {
    // fullEntry() suits this check because its fields differ from the defaults pinned above: a key
    // that was written but not read would change the decoded entry or make decoding fail.
    testing::expectKeysWrittenAreKeysRead(
        *encodeNowPlayingEntry(fullEntry()), [](json::JsonValue root) { return std::optional(root); },
        [](std::span<const std::uint8_t> text) { return decodeNowPlayingEntry(text) == fullEntry(); },
        {"date", "title", "artist", "album", "playlistName", "artworkData", "state", "playbackUpdatedAt",
         "progressMs", "durationMs", "isSaved", "device", "upNext", "appearance", "clickAction", "isHostActive"});
}

}  // namespace
}  // namespace orvel
