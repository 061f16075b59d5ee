/*
 * Answers provider requests as JSON and runs the command that prints such an answer. The command
 * turns its name into a request, reads the options, and only then asks the provider, so a usage
 * error never reaches it. The answer function returns text or nothing and prints nothing itself;
 * messages and exit statuses are left to the command.
 */
#include "app/widgets/provider_request.h"

#include <cstdio>
#include <string>

#include "app/widgets/widgets_commands.h"

#include "platform/system/json_writer.h"
#include "widget/now_playing_provider.h"

namespace orvel::app {

// The lookup gives an empty optional for an unlisted name, which value_or turns into other.
platform::WidgetFamily familyNamed(std::string_view name) {
    return platform::fromRawValue<platform::WidgetFamily>(name).value_or(platform::WidgetFamily::other);
}

// A provider is made for each call, so no provider object is carried from one request to the next.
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
    json::JsonWriter writer;
    json::beginObject(writer);
    json::writeKey(writer, "entries");
    json::beginArray(writer);
    for (const OrvelNowPlayingEntry& entry : timeline.entries) writeNowPlayingEntry(writer, entry);
    json::endArray(writer);
    json::writeKey(writer, "reloadAfter");
    // Written as a number of seconds from the reference date, not as a date string.
    json::writeDouble(writer, timeline.reloadAfter.secondsSinceReferenceDate());
    json::endObject(writer);
    // The writer is given up here, so everything must be written and closed before this call.
    std::optional<Bytes> text = json::finishJson(std::move(writer));
    if (!text) return std::nullopt;
    return std::string(platform::asText(*text));
}

// placeholder|snapshot|timeline [--family F]
int runProviderRequestCommand(std::string_view requestName, Arguments arguments) {
    // One function serves three command names; the name it was called by selects the request.
    const std::optional<ProviderRequest> request = platform::fromRawValue<ProviderRequest>(requestName);
    if (!request) return usageError(std::string("unknown command \"").append(requestName).append("\""));
    platform::WidgetFamily family = platform::WidgetFamily::systemMedium;
    while (!arguments.empty()) {
        bool missingValue = false;
        // The loop relies on a found option being taken out of arguments. When --family is
        // repeated, the last value wins.
        if (auto value = takeOptionValue(arguments, "--family", missingValue)) {
            family = familyNamed(*value);  // accepted whatever it is; the provider does not read it
            continue;
        }
        // Tested before the checks on the first argument, which would otherwise call a bare
        // --family unknown.
        if (missingValue) return usageError("option --family needs a value");
        const std::string_view argument = arguments.front();
        if (argument.starts_with("-")) return usageError(std::string("unknown option \"").append(argument).append("\""));
        return usageError(std::string("unexpected argument \"").append(argument).append("\""));
    }
    const std::optional<std::string> answer = answerProviderRequest(*request, family);
    if (!answer) {
        std::fprintf(stderr, "%s: the entry cannot be written as JSON\n", std::string(programName()).c_str());
        return 1;
    }
    std::printf("%s\n", answer->c_str());
    // printf may only fill the buffer, so a failed write can first show when it is flushed.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace orvel::app
