/*
 * Checks when the volume strip and the device chip appear, what they hold and where they sit. The
 * tests start from a full entry, change its state or device, lay it out and look the parts up by
 * identifier in the dump. The strip depends on the state and on a device that supports volume,
 * whatever the family; the chip also needs a family with an Up Next header. Button actions are
 * compared as ordered lists, so an added, lost or swapped button fails.
 */
#include <gtest/gtest.h>

#include "widget_view_fixture.h"

namespace orvel::testing_views {
namespace {

using State = PlaybackSnapshot::State;
using Device = PlaybackSnapshot::Device;

// The actions keep the order in which the buttons are found, which lets callers check the sequence
// as well as the content. Each button under the node must carry an action parameter, since at()
// throws on a missing key.
std::vector<std::string> actionsUnder(const Json& node) {
    std::vector<std::string> actions;
    for (const Json* button : ofKind(node, "button")) {
        actions.push_back(button->at("intent").at("parameters").at("action").get<std::string>());
    }
    return actions;
}

TEST(VolumeStrip, AppearsOnlyWithAVolumeCapableDeviceWhenNotIdle) {
    struct Case {
        State state;
        std::optional<Device> device;
        bool shown;
    };
    const Device speaker{.id = "s", .name = "Speaker", .type = "Speaker", .supportsVolume = true, .volumePercent = 40};
    // The volume of 40 stays in place, so a hidden strip can only be due to supportsVolume.
    Device fixedVolume = speaker;
    fixedVolume.supportsVolume = false;
    // Each hidden row differs from the first row in one thing: the state, the volume support or
    // the device itself. An unavailable player still keeps its strip.
    const Case cases[] = {{State::playing, speaker, true},     {State::paused, speaker, true},
                          {State::unavailable, speaker, true}, {State::idle, speaker, false},
                          {State::playing, fixedVolume, false}, {State::playing, std::nullopt, false}};
    for (const Case& c : cases) {
        OrvelNowPlayingEntry entry = richEntry();
        entry.state = c.state;
        entry.device = c.device;
        for (WidgetFamily family : allFamilies) {
            LaidOutWidget widget = layOut(entry, family);
            const Json* strip = findId(widget.dump, "volumeStrip");
            EXPECT_EQ(strip != nullptr, c.shown) << familyName(family) << " " << platform::rawValue(c.state);
            if (strip) {
                EXPECT_EQ(actionsUnder(*strip), (std::vector<std::string>{"volumeDown", "volumeUp"}));
            }
        }
    }
}

TEST(VolumeStrip, BarWidthAndPercentagePerFamily) {
    struct Case {
        WidgetFamily family;
        double barWidth;
        bool percentage;
    };
    // The small family alone drops the percentage, and its bar shrinks from 52 to 30.
    const Case cases[] = {{WidgetFamily::systemSmall, 30, false},
                          {WidgetFamily::systemMedium, 52, true},
                          {WidgetFamily::systemLarge, 52, true},
                          {WidgetFamily::systemExtraLarge, 52, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(familyName(c.family));
        LaidOutWidget widget = layOut(richEntry(), c.family);
        const Json* strip = findId(widget.dump, "volumeStrip");
        ASSERT_NE(strip, nullptr);
        const Json* bar = findId(*strip, "volume.bar");
        ASSERT_NE(bar, nullptr);
        EXPECT_DOUBLE_EQ(frameOf(*bar).width, c.barWidth);
        const Json* progress = firstOfKind(*bar, "progress");
        EXPECT_EQ(progress->at("progress"), (Json{{"value", 40}, {"total", 100}}));
        EXPECT_EQ(progress->at("tint"), (Json{{"red", 1}, {"green", 1}, {"blue", 1}, {"opacity", 1}}));
        const Json* percent = findId(*strip, "volume.percent");
        EXPECT_EQ(percent != nullptr, c.percentage);
        if (percent) {
            EXPECT_EQ(textsUnder(*percent), std::vector<std::string>{"40%"});
            // This is a minimum, so a longer text may widen the label.
            EXPECT_GE(frameOf(*percent).width, 28);
        }
        // down, [bar, percentage], up, 8 apart, in that order
        Frame down = frameOf(*findId(*strip, "volume.volumeDown"));
        Frame up = frameOf(*findId(*strip, "volume.volumeUp"));
        EXPECT_NEAR(frameOf(*bar).x - down.maxX(), 8, 1e-9);
        // The up button follows whichever part comes last. In the small family there is no
        // percentage, so the gap is measured from the bar.
        EXPECT_NEAR(up.x - (percent ? frameOf(*percent).maxX() : frameOf(*bar).maxX()), 8, 1e-9);
    }
}

TEST(VolumeStrip, WithoutAVolumeOnlyTheTwoButtons) {
    OrvelNowPlayingEntry entry = richEntry();
    // Only the number goes; the device still supports volume, so the strip has to stay with both
    // buttons.
    entry.device->volumePercent.reset();
    LaidOutWidget widget = layOut(entry, WidgetFamily::systemMedium);
    const Json* strip = findId(widget.dump, "volumeStrip");
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(findId(*strip, "volume.bar"), nullptr);
    EXPECT_EQ(findId(*strip, "volume.percent"), nullptr);
    Frame down = frameOf(*findId(*strip, "volume.volumeDown"));
    Frame up = frameOf(*findId(*strip, "volume.volumeUp"));
    // With the middle parts gone a single gap of 8 is left, so an absent part must not leave an
    // empty slot with its own spacing.
    EXPECT_NEAR(up.x - down.maxX(), 8, 1e-9);
}

// The bar gets the raw value (it pins what it draws itself) and the text shows it unchanged.
TEST(VolumeStrip, OutOfRangeVolumeIsPassedOnUnchanged) {
    // One value lies below 0 and one above 100, so clamping at either end would show: -5 would
    // become 0 and 140 would become 100.
    for (std::int64_t volume : {-5, 140}) {
        OrvelNowPlayingEntry entry = richEntry();
        entry.device->volumePercent = volume;
        LaidOutWidget widget = layOut(entry, WidgetFamily::systemLarge);
        const Json* strip = findId(widget.dump, "volumeStrip");
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(firstOfKind(*findId(*strip, "volume.bar"), "progress")->at("progress"),
                  (Json{{"value", volume}, {"total", 100}}));
        // The minus sign is part of the text, so a volume of -5 reads "-5%".
        EXPECT_EQ(textsUnder(*findId(*strip, "volume.percent")), std::vector<std::string>{std::to_string(volume) + "%"});
    }
}

TEST(DeviceChip, ShownInTheUpNextHeaderUnlessThisComputerOrIdle) {
    struct Case {
        State state;
        std::optional<std::string> id;
        bool shown;
    };
    // The match on this computer's id is exact and case-sensitive: "orvel.local" hides the chip
    // and "Orvel.local" does not. A device without an id counts as another device and keeps its
    // chip.
    const Case cases[] = {{State::playing, "speaker-1", true},  {State::unavailable, "speaker-1", true},
                          {State::playing, std::nullopt, true}, {State::playing, "orvel.local", false},
                          {State::playing, "Orvel.local", true}, {State::idle, "speaker-1", false}};
    for (const Case& c : cases) {
        OrvelNowPlayingEntry entry = richEntry();
        entry.state = c.state;
        // Only the id changes, so the name "Living Room" can be expected wherever the chip is
        // shown.
        entry.device->id = c.id;
        for (WidgetFamily family : allFamilies) {
            SCOPED_TRACE(familyName(family) + " " + c.id.value_or("<no id>"));
            LaidOutWidget widget = layOut(entry, family);
            const Json* chip = findId(widget.dump, "deviceChip");
            const bool upNextFamily = family == WidgetFamily::systemLarge || family == WidgetFamily::systemExtraLarge;
            ASSERT_EQ(chip != nullptr, c.shown && upNextFamily);
            // The assertion above has already settled that a missing chip is expected here, so the
            // content checks are skipped and the next family follows.
            if (!chip) continue;
            EXPECT_EQ(actionsUnder(*chip), std::vector<std::string>{"nextDevice"});
            const std::vector<std::string> texts = textsUnder(*chip);
            EXPECT_EQ(texts, std::vector<std::string>{"Living Room"});
            std::vector<std::string> symbols;
            for (const Json* symbol : ofKind(*chip, "symbol")) symbols.push_back(symbol->at("symbol"));
            EXPECT_EQ(symbols, (std::vector<std::string>{"hifispeaker.2.fill", "arrow.triangle.2.circlepath"}));
            // The trailing end of the header.
            const Frame header = frameOf(*findId(widget.dump, "upNext.header"));
            // The right edges are compared, so the chip may change its width without breaking
            // this.
            EXPECT_DOUBLE_EQ(frameOf(*chip).maxX(), header.maxX());
        }
    }
}

}  // namespace
}  // namespace orvel::testing_views
