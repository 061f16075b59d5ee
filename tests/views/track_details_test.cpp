/*
 * Lays out the now-playing widget from a fixture entry and checks its title, artist, album and
 * last-played lines and its progress block. The tests start from richEntry(), change the fields
 * under test, call layOut for one or more families, then find nodes in the resulting JSON dump by
 * identifier. Two small lookups turn an absent region into a marker value, so a table row can
 * state absence like any other expectation. The progress cases are a parameter table, and each
 * case runs over allFamilies.
 */
#include <gtest/gtest.h>

#include "views/widget_rendering.h"
#include "widget_view_fixture.h"

namespace orvel::testing_views {
namespace {

using State = PlaybackSnapshot::State;

// Returns -1 when the region is absent, when it holds no text node, and when that node has no font
// size. A table row can therefore use -1 to mean that no such line is laid out.
double fontSizeOf(const Json& dump, const char* region) {
    const Json* node = findId(dump, region);
    if (!node) return -1;
    const Json* text = firstOfKind(*node, "text");
    return text ? text->value("fontSize", -1.0) : -1;
}

// The two markers keep a missing region apart from a region without text, so a failed comparison
// shows which one happened. With several texts under the region, only the first is returned.
std::string textOf(const Json& dump, const char* region) {
    const Json* node = findId(dump, region);
    if (!node) return "<absent>";
    std::vector<std::string> texts = textsUnder(*node);
    return texts.empty() ? "<no text>" : texts.front();
}

// Text styles by their point sizes: title2 17, title3 15, headline 13, body 13, subheadline 11.
TEST(TrackDetails, TextsAndTheirStylesPerFamily) {
    struct Case {
        WidgetFamily family;
        double title;
        double artist;
        double album;  // −1: no album line
    };
    // The small family differs from medium only in the artist size, and the album line starts with
    // the large family. The other family shares the extra-large sizes.
    const Case cases[] = {
        {WidgetFamily::systemSmall, 15, 11, -1},
        {WidgetFamily::systemMedium, 15, 13, -1},
        {WidgetFamily::systemLarge, 15, 13, 11},
        {WidgetFamily::systemExtraLarge, 17, 15, 13},
        {WidgetFamily::other, 17, 15, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(familyName(c.family));
        // The other family gets an explicit size here; the rest use their default size.
        LaidOutWidget widget = layOut(richEntry(), c.family, c.family == WidgetFamily::other ? ui::Size{748, 382}
                                                                                              : defaultWidgetSize(c.family));
        EXPECT_EQ(textOf(widget.dump, "title"), "Golden Hour");
        EXPECT_EQ(textOf(widget.dump, "artist"), "The Daylight Choir");
        EXPECT_DOUBLE_EQ(fontSizeOf(widget.dump, "title"), c.title);
        EXPECT_DOUBLE_EQ(fontSizeOf(widget.dump, "artist"), c.artist);
        // For the small and medium families this checks absence: fontSizeOf gives -1 when there is
        // no album region, which equals the -1 in the table.
        EXPECT_DOUBLE_EQ(fontSizeOf(widget.dump, "album"), c.album);
        const Json* artist = firstOfKind(*findId(widget.dump, "artist"), "text");
        EXPECT_DOUBLE_EQ(artist->at("color").at("opacity").get<double>(), 0.72);
        EXPECT_EQ(findId(widget.dump, "lastPlayed"), nullptr);
    }
}

TEST(TrackDetails, AlbumLinePrefersThePlaylistNameEvenWhenEmpty) {
    struct Case {
        std::optional<std::string> playlistName;
        const char* expected;
    };
    // An unset playlist name falls back to the album title, while a set but empty one still wins.
    // In that last case textOf has to return an empty string and not one of its markers, so the
    // album region must exist and hold a text node without characters.
    const Case cases[] = {{std::nullopt, "Summer Tapes"}, {"Road Trip", "Road Trip"}, {"", ""}};
    for (const Case& c : cases) {
        OrvelNowPlayingEntry entry = richEntry();
        entry.playlistName = c.playlistName;
        EXPECT_EQ(textOf(layOut(entry, WidgetFamily::systemLarge).dump, "album"), c.expected);
        // The medium family has no album line, whatever the playlist name is.
        EXPECT_EQ(findId(layOut(entry, WidgetFamily::systemMedium).dump, "album"), nullptr);
    }
}

TEST(TrackDetails, IdleShowsLastPlayedAboveTheTitleInEveryFamily) {
    OrvelNowPlayingEntry entry = richEntry();
    entry.state = State::idle;
    for (WidgetFamily family : allFamilies) {
        LaidOutWidget widget = layOut(entry, family);
        // This has to be an ASSERT, because the next line dereferences the node it proves to
        // exist.
        ASSERT_EQ(textOf(widget.dump, "lastPlayed"), "Last played") << familyName(family);
        // The y coordinate grows downwards, so the smaller value is the higher line.
        EXPECT_LT(frameOf(*findId(widget.dump, "lastPlayed")).y, frameOf(*findId(widget.dump, "title")).y);
    }
}

TEST(TrackDetails, LongTitleShrinksThenStaysOnOneLine) {
    OrvelNowPlayingEntry entry = richEntry();
    entry.title = "A Remarkably Long Song Title That Will Never Fit On One Line (Extended Remix)";
    for (WidgetFamily family : allFamilies) {
        LaidOutWidget widget = layOut(entry, family);
        const Json* title = firstOfKind(*findId(widget.dump, "title"), "text");
        const double size = title->at("fontSize").get<double>();
        const double styleSize = family == WidgetFamily::systemExtraLarge ? 17 : 15;
        // The title is long enough to reach the smallest allowed scale, 0.72 of the style size: 15
        // gives 10.8 and 17 gives 12.24. A shorter title could settle at a larger size and fail
        // here.
        EXPECT_NEAR(size, styleSize * 0.72, 0.01) << familyName(family);
        // Two lines would need at least twice the font size, so a height below that proves a
        // single line, for example under 21.6 at size 10.8.
        EXPECT_LT(frameOf(*title).height, 2 * size) << familyName(family);
        EXPECT_LE(frameOf(*title).maxX(), frameOf(*findId(widget.dump, "textColumn")).maxX());
    }
}

// Which fields are read depends on the flags: nothing after present when the block is absent,
// value for a static bar, and liveStartSecondsBeforeNow for a live one.
struct ProgressCase {
    const char* name;
    State state;
    std::optional<std::int64_t> progressMs;
    std::optional<std::int64_t> durationMs;
    // Expected: absent block, a static bar (value, total) or a live bar starting this many
    // seconds before now; and the two labels.
    bool present;
    bool live;
    // In milliseconds and already clamped to the track, like the value in the dump.
    double value;
    // The stored position plus the 5 s since it was stored: 10 s + 5 s = 15 s.
    double liveStartSecondsBeforeNow;
    // Null for a live case, because the elapsed label is then a running timer and has no fixed
    // text to compare.
    const char* elapsed;
    const char* total;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ProgressCase& value, std::ostream* os) { *os << value.name; }

// Has no state of its own; it only gives TEST_P its parameter type.
class ProgressBlockTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressBlockTest, BarAndLabels) {
    const ProgressCase& c = GetParam();
    OrvelNowPlayingEntry entry = richEntry();
    entry.state = c.state;
    entry.progressMs = c.progressMs;
    entry.durationMs = c.durationMs;
    for (WidgetFamily family : allFamilies) {
        SCOPED_TRACE(familyName(family));
        LaidOutWidget widget = layOut(entry, family);
        const Json* block = findId(widget.dump, "progress");
        if (!c.present) {
            EXPECT_EQ(block, nullptr);
            // Moves on to the next family instead of returning, so absence is checked in all of
            // them.
            continue;
        }
        ASSERT_NE(block, nullptr);
        const Json& bar = *firstOfKind(*findId(*block, "progress.bar"), "progress");
        if (c.live) {
            // A live bar is described by two instants instead of a value. Its start lies as far
            // before now as the track has played, so 15 s into a 200 s track the bar runs from now
            // - 15 s to now + 185 s.
            const double start = renderNow().secondsSinceReferenceDate() - c.liveStartSecondsBeforeNow;
            EXPECT_NEAR(bar["progress"]["start"].get<double>(), start, 1e-6);
            EXPECT_NEAR(bar["progress"]["end"].get<double>(), start + *c.durationMs / 1000.0, 1e-6);
        } else {
            // Playing alone does not make a bar live: 198,000 ms plus 5,000 ms passes the 200,000
            // ms end, so that case is clamped and expects a static, full bar.
            EXPECT_DOUBLE_EQ(bar["progress"]["value"].get<double>(), c.value);
            EXPECT_DOUBLE_EQ(bar["progress"]["total"].get<double>(), static_cast<double>(*c.durationMs));
        }
        const Json* labels = findId(*block, "progress.labels");
        // The small family keeps the bar but drops both labels.
        if (family == WidgetFamily::systemSmall) {
            EXPECT_EQ(labels, nullptr);
            continue;
        }
        ASSERT_NE(labels, nullptr);
        const Json* elapsed = findId(*labels, "progress.elapsed");
        if (c.live) {
            const Json* timer = firstOfKind(*elapsed, "timerText");
            ASSERT_NE(timer, nullptr);
            // The timer must start at the same instant as the bar, or the label and the fill would
            // disagree.
            EXPECT_NEAR(timer->at("timer").at("start").get<double>(),
                        renderNow().secondsSinceReferenceDate() - c.liveStartSecondsBeforeNow, 1e-6);
        } else {
            EXPECT_EQ(textsUnder(*elapsed), std::vector<std::string>{c.elapsed});
        }
        // The total is plain text even beside a live timer, since the duration does not change.
        EXPECT_EQ(textsUnder(*findId(*labels, "progress.total")), std::vector<std::string>{c.total});
        const Json* total = firstOfKind(*findId(*labels, "progress.total"), "text");
        EXPECT_DOUBLE_EQ(total->at("color").at("opacity").get<double>(), 0.5);
        EXPECT_DOUBLE_EQ(total->at("fontSize").get<double>(), 10);  // caption2
    }
}

// richEntry's position was stored 5 s before now.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressBlockTest,
    ::testing::Values(
        ProgressCase{"PausedIsStatic", State::paused, 61'500, 200'000, true, false, 61'500, 0, "1:01", "3:20"},
        ProgressCase{"PlayingIsLiveFromTheExtrapolatedPosition", State::playing, 10'000, 200'000, true, true, 0, 15,
                     nullptr, "3:20"},
        ProgressCase{"PlayingPastTheEndIsStaticAndFull", State::playing, 198'000, 200'000, true, false, 200'000, 0,
                     "3:20", "3:20"},
        ProgressCase{"NegativePositionShowsZero", State::paused, -4'000, 200'000, true, false, 0, 0, "0:00", "3:20"},
        ProgressCase{"HourLongTrack", State::paused, 3'599'999, 3'600'000, true, false, 3'599'999, 0, "59:59",
                     "1:00:00"},
        ProgressCase{"ZeroDurationHasNoBlock", State::playing, 10'000, 0, false, false, 0, 0, nullptr, nullptr},
        ProgressCase{"NoPositionHasNoBlock", State::playing, std::nullopt, 200'000, false, false, 0, 0, nullptr, nullptr},
        ProgressCase{"NoDurationHasNoBlock", State::paused, 10'000, std::nullopt, false, false, 0, 0, nullptr, nullptr}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvel::testing_views
