// orvel-widgets serve: the long-lived extension process. One JSON request a line on stdin,
// {"request":"placeholder"|"snapshot"|"timeline","family":"…"}, one answer line each on stdout.
#include <cstdio>
#include <iostream>
#include <string>

#include "app/widgets/provider_request.h"
#include "app/widgets/widgets_commands.h"
#include "platform/system/json_writer.h"
#include "platform/system/json_reader.h"

namespace orvel::app {
namespace {

struct ParsedRequest {
    std::optional<ProviderRequest> request;
    platform::WidgetFamily family = platform::WidgetFamily::systemMedium;
    std::string error;  // why the line cannot be read, when `request` is absent
};

ParsedRequest parseRequestLine(std::string_view line) {
    ParsedRequest parsed;
    std::optional<json::JsonDocument> document = json::parseJson(line);
    if (!document) {
        parsed.error = "the line is not valid JSON";
        return parsed;
    }
    const json::JsonValue root = json::rootOf(*document);
    if (json::kindOf(root) != json::JsonKind::object) {
        parsed.error = "the request is not a JSON object";
        return parsed;
    }
    std::optional<json::JsonValue> requestValue = json::memberOf(root, "request");
    if (!requestValue || json::kindOf(*requestValue) == json::JsonKind::null) {
        parsed.error = "the request has no \"request\"";
        return parsed;
    }
    std::optional<std::string_view> requestName = json::stringOf(*requestValue);
    if (!requestName) {
        parsed.error = "\"request\" is not a string";
        return parsed;
    }
    if (std::optional<json::JsonValue> familyValue = json::memberOf(root, "family");
        familyValue && json::kindOf(*familyValue) != json::JsonKind::null) {
        std::optional<std::string_view> familyName = json::stringOf(*familyValue);
        if (!familyName) {
            parsed.error = "\"family\" is not a string";
            return parsed;
        }
        parsed.family = familyNamed(*familyName);
    }
    parsed.request = platform::fromRawValue<ProviderRequest>(*requestName);
    if (!parsed.request) parsed.error = std::string("unknown request \"").append(*requestName).append("\"");
    return parsed;
}

std::string errorLine(std::string_view why) {
    json::JsonWriter writer;
    json::beginObject(writer);
    json::writeKey(writer, "error");
    json::writeString(writer, why);
    json::endObject(writer);
    if (std::optional<platform::Bytes> text = json::finishJson(std::move(writer))) return std::string(platform::asText(*text));
    // The reason quoted a request that is not valid UTF-8.
    return R"({"error":"the line is not valid UTF-8"})";
}

}  // namespace

int runServeCommand(std::string_view, Arguments arguments) {
    if (!arguments.empty()) {
        return usageError(std::string("serve takes no arguments, not \"").append(arguments.front()).append("\""));
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        const ParsedRequest parsed = parseRequestLine(line);
        std::string answer;
        if (!parsed.request) {
            answer = errorLine(parsed.error);
        } else if (std::optional<std::string> text = answerProviderRequest(*parsed.request, parsed.family)) {
            answer = std::move(*text);
        } else {
            answer = errorLine("the entry cannot be written as JSON");
        }
        answer += '\n';
        std::fwrite(answer.data(), 1, answer.size(), stdout);
        if (std::fflush(stdout) != 0) return 1;  // nobody reads the answers any more
    }
    return 0;
}

}  // namespace orvel::app
