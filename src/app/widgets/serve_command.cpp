// orvel-widgets serve: the long-lived extension process. One JSON request a line on stdin,
// {"request":"placeholder"|"snapshot"|"timeline","family":"…"}, one answer line each on stdout.
// A line longer than maximumRequestLineLength is skipped up to its newline and answered with an
// error; no error quotes the line back.
#include <cstddef>
#include <cstdio>
#include <string>

#include "app/widgets/provider_request.h"
#include "app/widgets/widgets_commands.h"
#include "platform/system/json_writer.h"
#include "platform/system/json_reader.h"

namespace orvel::app {
namespace {

// A request is some forty bytes; this only keeps a runaway writer from costing memory.
constexpr std::size_t maximumRequestLineLength = 1024 * 1024;

enum class LineRead { line, tooLong, end };

// The next line without its newline, up to `maximumLength` bytes; the rest of a longer line is
// read and dropped. The last line may lack its newline.
LineRead readRequestLine(std::FILE* input, std::string& line, std::size_t maximumLength) {
    line.clear();
    bool tooLong = false;
    int character;
    // Unlocked: this thread is the only reader, and a runaway line is read byte by byte.
    while ((character = getc_unlocked(input)) != EOF) {
        if (character == '\n') return tooLong ? LineRead::tooLong : LineRead::line;
        if (line.size() < maximumLength) {
            line += static_cast<char>(character);
        } else {
            tooLong = true;
        }
    }
    if (tooLong) return LineRead::tooLong;
    return line.empty() ? LineRead::end : LineRead::line;
}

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
    if (!parsed.request) parsed.error = "\"request\" is not placeholder, snapshot or timeline";
    return parsed;
}

std::string errorLine(std::string_view why) {
    json::JsonWriter writer;
    json::beginObject(writer);
    json::writeKey(writer, "error");
    json::writeString(writer, why);
    json::endObject(writer);
    if (std::optional<platform::Bytes> text = json::finishJson(std::move(writer))) return std::string(platform::asText(*text));
    return R"({"error":"the answer cannot be written"})";
}

}  // namespace

int runServeCommand(std::string_view, Arguments arguments) {
    if (!arguments.empty()) {
        return usageError(std::string("serve takes no arguments, not \"").append(arguments.front()).append("\""));
    }
    std::string line;
    for (;;) {
        const LineRead read = readRequestLine(stdin, line, maximumRequestLineLength);
        if (read == LineRead::end) break;
        const ParsedRequest parsed = read == LineRead::line ? parseRequestLine(line) : ParsedRequest{};
        std::string answer;
        if (read == LineRead::tooLong) {
            answer = errorLine("the line is longer than " + std::to_string(maximumRequestLineLength) + " bytes");
        } else if (!parsed.request) {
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
