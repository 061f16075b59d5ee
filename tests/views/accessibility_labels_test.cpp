// What each button tells a screen reader, read from the laid-out tree's dump: a label that says
// what a press does, to what, and the state of the two toggles.
#include <gtest/gtest.h>

#include "widget_view_fixture.h"

namespace orvel::testing_views {
namespace {

using State = PlaybackSnapshot::State;

struct Labelled {
    std::string label;
    std::string toggle;  // "pressed on", "checked off", … or "" for a plain button
};

// A missing node or button comes back as a marker label instead of a null, so the caller's
// comparison fails with a readable reason.
Labelled labelOf(const Json& dump, std::string_view identifier) {
    const Json* node = findId(dump, identifier);
    if (!node) return {"<absent>", ""};
    const Json* button = firstOfKind(*node, "button");
    if (!button) return {"<no button>", ""};
    Labelled labelled{button->value("accessibilityLabel", "<unlabelled>"), ""};
    if (button->contains("accessibilityToggle")) {
        const Json& toggle = button->at("accessibilityToggle");
        // The kind and the flag are joined into one string: kind "checked" with on true gives
        // "checked on".
        labelled.toggle = toggle.at("kind").get<std::string>() + (toggle.at("on").get<bool>() ? " on" : " off");
    }
    return labelled;
}

TEST(AccessibilityLabels, ButtonsSayWhatAPressDoesToWhatAndTogglesTheirState) {
    // One entry serves both "off" rows: the state turns the play toggle off and isSaved turns the
    // save toggle off, independently of each other.
    OrvelNowPlayingEntry paused = richEntry();
    paused.state = State::paused;
    paused.isSaved = false;
    OrvelNowPlayingEntry untitled = richEntry();
    untitled.title = "";
    // Index 1 here is the item behind "upNext.row.1", so row identifiers count from zero. Without
    // the subtitle the label has to drop " by …" as well.
    untitled.upNext[1].subtitle = "";
    struct Case {
        const char* what;
        OrvelNowPlayingEntry entry;
        std::string identifier;
        std::string label;
        std::string toggle;
    };
    // The label names what a press will do, while the toggle reports the present state: playing
    // reads "Pause" with "pressed on".
    const Case cases[] = {
        {"playing", richEntry(), "transport.togglePlayback", "Pause", "pressed on"},
        {"paused", paused, "transport.togglePlayback", "Play", "pressed off"},
        {"playing", richEntry(), "transport.previous", "Previous Track", ""},
        {"playing", richEntry(), "transport.next", "Next Track", ""},
        {"saved", richEntry(), "saveToggle", "Remove Golden Hour from Library", "checked on"},
        {"not saved", paused, "saveToggle", "Save Golden Hour", "checked off"},
        {"no title, saved", untitled, "saveToggle", "Remove from Library", "checked on"},
        {"a queued item", richEntry(), "upNext.row.2", "Skip to Song 2 by Artist 2", ""},
        {"an item without subtitle", untitled, "upNext.row.1", "Skip to Song 1", ""},
        {"the device", richEntry(), "deviceChip", "Switch from Living Room to the Next Device", ""},
        {"the device", richEntry(), "volume.volumeDown", "Volume Down on Living Room", ""},
        {"the device", richEntry(), "volume.volumeUp", "Volume Up on Living Room", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.identifier);
        // The large family is used because the rows need the Up Next list and the device chip
        // along with the transport and volume buttons.
        Labelled labelled = labelOf(layOut(c.entry, WidgetFamily::systemLarge).dump, c.identifier);
        EXPECT_EQ(labelled.label, c.label);
        EXPECT_EQ(labelled.toggle, c.toggle);
    }
}

}  // namespace
}  // namespace orvel::testing_views
