#include "views/widget_text_warm_up.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ui/text_engine.h"
#include "widget_view_fixture.h"

namespace orvel {
namespace {

using testing_views::allFamilies;
using testing_views::familyName;
using testing_views::layOut;
using testing_views::richEntry;

struct EntryCase {
    const char* name;
    std::function<void(OrvelNowPlayingEntry&)> change;
};

// Entries that between them show every region with text of its own.
const EntryCase entryCases[] = {
    {"playing", [](OrvelNowPlayingEntry&) {}},
    {"paused, neutral dark", [](OrvelNowPlayingEntry& entry) {
         entry.state = PlaybackSnapshot::State::paused;
         entry.appearance = OrvelWidgetAppearance::neutralDark;
     }},
    {"idle without device or queue", [](OrvelNowPlayingEntry& entry) {
         entry.state = PlaybackSnapshot::State::idle;
         entry.device.reset();
         entry.upNext.clear();
     }},
    {"this computer with an empty queue", [](OrvelNowPlayingEntry& entry) {
         entry.device = PlaybackSnapshot::Device{.id = "orvel.local", .name = "This Computer", .type = "Computer", .supportsVolume = false, .volumePercent = std::nullopt};
         entry.upNext.clear();
     }},
    {"not running, open Orvel", [](OrvelNowPlayingEntry& entry) { entry.isHostActive = false; }},
    {"not running, do nothing", [](OrvelNowPlayingEntry& entry) {
         entry.isHostActive = false;
         entry.clickAction = OrvelWidgetClickAction::doNothing;
     }},
};

// A text set in a typeface the warm-up leaves out still works, but a fresh process then loads its
// font on the way to its first frame: the list must name every face and size the views use.
TEST(WidgetTypefaces, NameEveryFontTheViewsSetTextsIn) {
    for (platform::WidgetFamily family : allFamilies) {
        const std::vector<WidgetTypeface> typefaces = widgetTypefaces(family);
        std::vector<bool> used(typefaces.size());
        for (const EntryCase& entryCase : entryCases) {
            OrvelNowPlayingEntry entry = richEntry();
            entryCase.change(entry);
            const ui::LaidOutTree tree = layOut(entry, family).tree;
            for (const ui::LaidOutNode& node : tree.nodes) {
                if (!node.resolvedText || node.truncated) continue;
                const ui::ResolvedText& text = *node.resolvedText;
                const auto listed = std::find_if(typefaces.begin(), typefaces.end(), [&](const WidgetTypeface& typeface) {
                    return ui::fontFamily(typeface.font.design) == text.family &&
                           ui::pangoWeight(typeface.font.resolvedWeight()) == text.weight &&
                           typeface.font.resolvedPointSize() == text.pointSize &&
                           (typeface.digits == WidgetTypeface::Digits::monospaced) == text.tabularFigures;
                });
                if (listed != typefaces.end()) used[static_cast<std::size_t>(listed - typefaces.begin())] = true;
                EXPECT_TRUE(listed != typefaces.end()) << familyName(family) << ", " << entryCase.name << ": \"" << text.content << "\" in "
                                    << text.family << " " << text.weight << " at " << text.pointSize
                                    << (text.tabularFigures ? " with tabular digits" : "");
            }
        }
        // And nothing more: each face the list names costs a fresh process a thread and a font.
        for (std::size_t index = 0; index < typefaces.size(); ++index) {
            EXPECT_TRUE(used[index]) << familyName(family) << ": typeface " << index << " is never used";
        }
    }
}

// Each face has a Pango state of its own: texts measured on many threads at once, faces mixed,
// must measure exactly as on one thread.
TEST(WidgetTypefaces, TextsMeasureAlikeOnManyThreadsAtOnce) {
    std::vector<ui::TextRequest> requests;
    for (const WidgetTypeface& typeface : widgetTypefaces(platform::WidgetFamily::systemExtraLarge)) {
        for (const char* content : {"Golden Hour", "12:34", "The Daylight Choir — Summer Tapes"}) {
            ui::TextRequest request;
            request.content = std::string(content) + " " + std::to_string(requests.size());
            request.font = typeface.font;
            request.monospacedDigit = typeface.digits == WidgetTypeface::Digits::monospaced;
            request.lineLimit = 1;
            requests.push_back(std::move(request));
        }
    }
    constexpr int threadCount = 8;
    std::vector<std::vector<ui::Size>> sizes(threadCount);
    {
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < threadCount; ++thread) {
            threads.emplace_back([&, thread] {
                // Each thread in its own order, and a width that makes some of them shrink or wrap.
                for (std::size_t index = 0; index < requests.size(); ++index) {
                    const ui::TextRequest& request = requests[(index * 7 + static_cast<std::size_t>(thread)) % requests.size()];
                    sizes[static_cast<std::size_t>(thread)].push_back(ui::measureText(request, {60.0 + thread, std::nullopt}).size);
                }
            });
        }
    }
    for (int thread = 0; thread < threadCount; ++thread) {
        for (std::size_t index = 0; index < requests.size(); ++index) {
            const ui::TextRequest& request = requests[(index * 7 + static_cast<std::size_t>(thread)) % requests.size()];
            const ui::Size alone = ui::measureText(request, {60.0 + thread, std::nullopt}).size;
            EXPECT_EQ(sizes[static_cast<std::size_t>(thread)][index], alone) << request.content;
        }
    }
}

}  // namespace
}  // namespace orvel
