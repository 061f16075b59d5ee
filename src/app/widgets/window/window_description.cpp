/*
 * Turns window descriptions into JSON text. describeWindowHost opens the outer object and its
 * array, and writeWindowDescription adds one complete object per window to the same writer, in the
 * order of the span. The small field helpers pair each key with its value, so a key is not left
 * without one.
 */
#include "app/widgets/window/window_description.h"

#include <optional>
#include <utility>

namespace orvel::app {
namespace {

void writeStringField(json::JsonWriter& writer, std::string_view key, std::string_view value) {
    json::writeKey(writer, key);
    json::writeString(writer, value);
}
void writeDoubleField(json::JsonWriter& writer, std::string_view key, double value) {
    json::writeKey(writer, key);
    json::writeDouble(writer, value);
}
// JSON integers are written as signed 64-bit here, so a count must stay at or below
// 9223372036854775807; a larger one would come out negative.
void writeCountField(json::JsonWriter& writer, std::string_view key, std::uint64_t value) {
    json::writeKey(writer, key);
    json::writeInt64(writer, static_cast<std::int64_t>(value));
}

}  // namespace

// Leaves the writer just after a closed object, so it can be called repeatedly inside an array
// that the caller has opened.
void writeWindowDescription(json::JsonWriter& writer, const WindowDescription& window) {
    json::beginObject(writer);
    writeStringField(writer, "family", platform::rawValue(window.family));
    writeStringField(writer, "title", window.presented.title);
    writeStringField(writer, "state", window.presented.state);
    writeStringField(writer, "symbol", window.presented.symbol);
    json::writeKey(writer, "isHostActive");
    json::writeBoolean(writer, window.presented.isHostActive);
    writeDoubleField(writer, "presentedAt", window.presentedAt);
    writeCountField(writer, "renders", window.renders);
    writeCountField(writer, "liveRedraws", window.liveRedraws);
    writeDoubleField(writer, "lastLiveRedrawMs", window.lastLiveRedrawMs);
    writeDoubleField(writer, "lastTimelineRequestMs", window.lastTimelineRequestMs);
    writeDoubleField(writer, "lastRenderMs", window.lastRenderMs);
    writeCountField(writer, "timelineRequests", window.timelineRequests);
    writeCountField(writer, "scale", static_cast<std::uint64_t>(window.scale));
    json::writeKey(writer, "buttons");
    json::beginArray(writer);
    // Before the first frame is on screen there are no buttons, and the array is written empty
    // rather than left out.
    for (const ButtonDescription& button : window.buttons) {
        json::beginObject(writer);
        writeStringField(writer, "name", button.name);
        writeDoubleField(writer, "x", button.frame.x);
        writeDoubleField(writer, "y", button.frame.y);
        writeDoubleField(writer, "width", button.frame.width);
        writeDoubleField(writer, "height", button.frame.height);
        json::writeKey(writer, "notSent");
        json::writeBoolean(writer, button.notSent);
        json::endObject(writer);
    }
    json::endArray(writer);
    writeCountField(writer, "x11Window", window.x11Window);
    json::endObject(writer);
}

std::string describeWindowHost(std::int64_t pid, std::span<const WindowDescription> windows) {
    json::JsonWriter writer;
    json::beginObject(writer);
    json::writeKey(writer, "pid");
    json::writeInt64(writer, pid);
    json::writeKey(writer, "windows");
    json::beginArray(writer);
    for (const WindowDescription& window : windows) writeWindowDescription(writer, window);
    json::endArray(writer);
    json::endObject(writer);
    // finishJson consumes the writer, so nothing can be added after it. If it yields no text the
    // caller still gets a valid object, "{}", without "pid" or "windows". For pid 42 and no
    // windows the normal result is {"pid":42,"windows":[]}.
    std::optional<platform::Bytes> text = json::finishJson(std::move(writer));
    return text ? std::string(platform::asText(*text)) : std::string("{}");
}

}  // namespace orvel::app
