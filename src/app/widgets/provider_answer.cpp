/*
 * Turns one provider request into JSON text. Placeholder and snapshot give a single encoded entry,
 * while a timeline is written piece by piece into one writer. A failure to encode comes back as an
 * empty optional, so the caller decides how to report it.
 */
#include "app/widgets/provider_answer.h"

#include "platform/system/json_writer.h"
#include "widget/now_playing_provider.h"

namespace orvel::app {

// A name that matches no raw value becomes other, so callers need no error path for it.
platform::WidgetFamily familyNamed(std::string_view name) {
    return platform::fromRawValue<platform::WidgetFamily>(name).value_or(platform::WidgetFamily::other);
}

std::optional<std::string> answerProviderRequest(ProviderRequest request, platform::WidgetFamily family) {
    const OrvelNowPlayingProvider provider;
    // Two of the three requests yield one entry and return inside this block; only a timeline goes
    // on below.
    if (request != ProviderRequest::timeline) {
        const OrvelNowPlayingEntry entry =
            request == ProviderRequest::placeholder ? provider.placeholder(family) : provider.getSnapshot(family);
        std::optional<Bytes> text = encodeNowPlayingEntry(entry);
        if (!text) return std::nullopt;
        return std::string(platform::asText(*text));
    }
    const platform::Timeline<OrvelNowPlayingEntry> timeline = provider.getTimeline(family);
    json::JsonWriter writer;
    json::beginObject(writer);
    json::writeKey(writer, "entries");
    json::beginArray(writer);
    // Each entry goes straight into the open array, so no entry is encoded apart and then joined.
    for (const OrvelNowPlayingEntry& entry : timeline.entries) writeNowPlayingEntry(writer, entry);
    json::endArray(writer);
    json::writeKey(writer, "reloadAfter");
    json::writeDouble(writer, timeline.reloadAfter.secondsSinceReferenceDate());
    json::endObject(writer);
    std::optional<Bytes> text = json::finishJson(std::move(writer));
    if (!text) return std::nullopt;
    return std::string(platform::asText(*text));
}

}  // namespace orvel::app
