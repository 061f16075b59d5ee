#pragma once
// Builds entries and artworks for the view tests, lays the widget out and reads its tree dump.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/date.h"
#include "platform/widgetkit/widget_family.h"
#include "ui/layout.h"
#include "widget/now_playing_entry.h"

namespace orvel::testing_views {

using Json = nlohmann::json;
using platform::WidgetFamily;

inline constexpr WidgetFamily allFamilies[] = {WidgetFamily::systemSmall, WidgetFamily::systemMedium,
                                               WidgetFamily::systemLarge, WidgetFamily::systemExtraLarge};
std::string familyName(WidgetFamily family);

// The moment every test renders at; entries are stored 5 s before it.
Date renderNow();

// A PNG of one colour, made with Cairo.
Bytes solidPNG(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Playing, 10 s of 200 s, saved, with red artwork, a volume-capable speaker at 40 % and three queued items.
OrvelNowPlayingEntry richEntry();
std::vector<PlaybackSnapshot::QueueItem> queueItems(int count);

// The laid-out widget and its dump, parsed.
struct LaidOutWidget {
    ui::LaidOutTree tree;
    Json dump;
};
LaidOutWidget layOut(const OrvelNowPlayingEntry& entry, WidgetFamily family, ui::Size size);
LaidOutWidget layOut(const OrvelNowPlayingEntry& entry, WidgetFamily family);  // the family's default size

// Depth-first search of the dump.
const Json* findId(const Json& node, std::string_view identifier);
std::vector<const Json*> findAll(const Json& node, const std::function<bool(const Json&)>& matches);
std::vector<const Json*> ofKind(const Json& node, std::string_view kind);
// Every text string under the node, in tree order.
std::vector<std::string> textsUnder(const Json& node);
// The first node under `node` (itself included) of that kind.
const Json* firstOfKind(const Json& node, std::string_view kind);

struct Frame {
    double x = 0, y = 0, width = 0, height = 0;
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
};
Frame frameOf(const Json& node);

}  // namespace orvel::testing_views
