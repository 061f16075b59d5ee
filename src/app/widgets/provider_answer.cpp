#include "app/widgets/provider_answer.h"

#include "platform/system/json_writer.h"
#include "widget/now_playing_provider.h"

namespace orvel::app {

platform::WidgetFamily familyNamed(std::string_view name) {
    return platform::fromRawValue<platform::WidgetFamily>(name).value_or(platform::WidgetFamily::other);
}

std::optional<std::string> answerProviderRequest(ProviderRequest request, platform::WidgetFamily family) {
    const OrvelNowPlayingProvider provider;
    if (request != ProviderRequest::timeline) {
        const OrvelNowPlayingEntry entry =
            request == ProviderRequest::placeholder ? provider.placeholder(family) : provider.getSnapshot(family);
        std::optional<Bytes> text = encodeNowPlayingEntry(entry);
        if (!text) return std::nullopt;
        return std::string(platform::asText(*text));
    }
    const platform::Timeline<OrvelNowPlayingEntry> timeline = provider.getTimeline(family);
    std::string line = R"({"entries":[)";
    for (std::size_t index = 0; index < timeline.entries.size(); ++index) {
        std::optional<Bytes> text = encodeNowPlayingEntry(timeline.entries[index]);
        if (!text) return std::nullopt;
        if (index > 0) line += ',';
        line += platform::asText(*text);
    }
    json::JsonWriter reloadAfter;
    json::writeDouble(reloadAfter, timeline.reloadAfter.secondsSinceReferenceDate());
    std::optional<Bytes> number = json::finishJson(std::move(reloadAfter));
    if (!number) return std::nullopt;
    line.append(R"(],"reloadAfter":)").append(platform::asText(*number)).append("}");
    return line;
}

}  // namespace orvel::app
