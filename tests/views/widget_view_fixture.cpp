/*
 * Gives the view tests fixed input and the means to read the result. Entries are dated around one
 * constant moment, layOut runs the layout and parses its dump, and the search functions walk that
 * JSON through its "children" arrays. The node pointers they return point into the Json passed in,
 * so that Json must outlive them and stay unchanged while they are in use.
 */
#include "widget_view_fixture.h"

#include <cairo.h>

#include <stdexcept>

#include "platform/widgetkit/widget_family.h"
#include "ui/tree_dump.h"
#include "views/widget_rendering.h"

namespace orvel::testing_views {

std::string familyName(WidgetFamily family) { return std::string(platform::rawValue(family)); }

// A constant and not the clock, so whatever depends on the time comes out the same on every run.
Date renderNow() { return Date::fromSecondsSince1970(1'790'000'000.0); }

Bytes solidPNG(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // RGB24 carries no alpha, so the picture is opaque throughout.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* context = cairo_create(surface);
    // Cairo takes channels from 0 to 1: 255 becomes 1.0 and 51 becomes 0.2.
    cairo_set_source_rgb(context, red / 255.0, green / 255.0, blue / 255.0);
    cairo_paint(context);
    cairo_destroy(context);
    Bytes png;
    // Cairo delivers the PNG in pieces, so the callback appends each to the vector that comes in
    // as the closure.
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* out = static_cast<Bytes*>(closure);
            out->insert(out->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    return png;
}

std::vector<PlaybackSnapshot::QueueItem> queueItems(int count) {
    std::vector<PlaybackSnapshot::QueueItem> items;
    // Numbering starts at 0: a count of 3 gives item0 to item2, and a count of 0 an empty queue.
    for (int index = 0; index < count; ++index) {
        PlaybackSnapshot::QueueItem item;
        item.id = "item" + std::to_string(index);
        item.title = "Song " + std::to_string(index);
        item.subtitle = "Artist " + std::to_string(index);
        items.push_back(item);
    }
    return items;
}

OrvelNowPlayingEntry richEntry() {
    OrvelNowPlayingEntry entry;
    entry.date = renderNow();
    entry.title = "Golden Hour";
    entry.artist = "The Daylight Choir";
    entry.album = "Summer Tapes";
    entry.artworkData = solidPNG(64, 64, 255, 0, 0);
    entry.state = PlaybackSnapshot::State::playing;
    // A position that runs on from 10 s since this moment stands at 15 s of 200 s at renderNow().
    entry.playbackUpdatedAt = renderNow().addingSeconds(-5);
    entry.progressMs = 10'000;
    entry.durationMs = 200'000;
    entry.isSaved = true;
    entry.device = PlaybackSnapshot::Device{.id = "speaker-1", .name = "Living Room", .type = "Speaker",
                                            .supportsVolume = true, .volumePercent = 40};
    entry.upNext = queueItems(3);
    entry.appearance = OrvelWidgetAppearance::artworkFirst;
    entry.clickAction = OrvelWidgetClickAction::openOrvel;
    entry.isHostActive = true;
    return entry;
}

LaidOutWidget layOut(const OrvelNowPlayingEntry& entry, WidgetFamily family, ui::Size size) {
    LaidOutWidget widget;
    widget.tree = layoutWidget(entry, family, size, renderNow());
    widget.dump = Json::parse(ui::treeDumpJSON(widget.tree));
    return widget;
}

LaidOutWidget layOut(const OrvelNowPlayingEntry& entry, WidgetFamily family) {
    return layOut(entry, family, defaultWidgetSize(family));
}

const Json* findId(const Json& node, std::string_view identifier) {
    // The key is tested first because operator[] on a const Json must not be given a missing one.
    // The node comes before its children, so of two equal ids the outer or earlier one wins.
    if (node.contains("id") && node["id"] == identifier) return &node;
    if (node.contains("children")) {
        for (const Json& child : node["children"]) {
            if (const Json* found = findId(child, identifier)) return found;
        }
    }
    return nullptr;
}

std::vector<const Json*> findAll(const Json& node, const std::function<bool(const Json&)>& matches) {
    std::vector<const Json*> found;
    // The recursion goes through std::function because a lambda has no name to call itself by. A
    // parent is added before its children, which gives the results tree order.
    std::function<void(const Json&)> visit = [&](const Json& current) {
        if (matches(current)) found.push_back(&current);
        if (current.contains("children")) {
            for (const Json& child : current["children"]) visit(child);
        }
    };
    visit(node);
    return found;
}

std::vector<const Json*> ofKind(const Json& node, std::string_view kind) {
    // There is no check for the key here, so each node of the dump must have a "kind".
    return findAll(node, [&](const Json& current) { return current["kind"] == kind; });
}

const Json* firstOfKind(const Json& node, std::string_view kind) {
    std::vector<const Json*> found = ofKind(node, kind);
    return found.empty() ? nullptr : found.front();
}

std::vector<std::string> textsUnder(const Json& node) {
    std::vector<std::string> texts;
    for (const Json* found : findAll(node, [](const Json& current) { return current.contains("text"); })) {
        texts.push_back((*found)["text"].get<std::string>());
    }
    return texts;
}

Frame frameOf(const Json& node) {
    const Json& frame = node.at("frame");
    // get<double> also accepts whole numbers, so a coordinate written as 12 reads as 12.0.
    return {frame["x"].get<double>(), frame["y"].get<double>(), frame["width"].get<double>(), frame["height"].get<double>()};
}

}  // namespace orvel::testing_views
