/*
 * Converts the pending list to and from JSON, with one field table driving both directions. The
 * shared vector code walks the list and calls back into the record functions here for each
 * request.
 */
#include "shared/command_queue.h"
#include "shared/json_fields.h"

namespace orvel {

namespace {

using json::field;
using json::uuidField;

constexpr std::tuple requestFields{
    uuidField("id", &OrvelWidgetCommandRequest::id),
    field("command", &OrvelWidgetCommandRequest::command),
    field("createdAt", &OrvelWidgetCommandRequest::createdAt),
    field("argument", &OrvelWidgetCommandRequest::argument),
};

}  // namespace

// The vector template in `json` finds this overload through the request's own namespace, so it
// must stay in `orvel` and outside the unnamed namespace.
bool decodeValue(json::JsonValue value, OrvelWidgetCommandRequest& request) {
    return json::decodeRecord(value, request, requestFields);
}

void encodeValue(json::JsonWriter& writer, const OrvelWidgetCommandRequest& request) {
    json::encodeRecord(writer, request, requestFields);
}

std::optional<std::vector<OrvelWidgetCommandRequest>> decodePendingCommands(std::span<const std::uint8_t> text) {
    std::optional<json::JsonDocument> document = json::parseJson(text);
    if (!document) return std::nullopt;
    std::vector<OrvelWidgetCommandRequest> list;
    if (!json::decodeValue(json::rootOf(*document), list)) return std::nullopt;
    return list;
}

std::optional<platform::Bytes> encodePendingCommands(const std::vector<OrvelWidgetCommandRequest>& list) {
    json::JsonWriter writer;
    // Room for the two brackets and a guess of 128 bytes a request, 2562 for a full list of 20;
    // longer text just grows the buffer.
    writer.text.reserve(2 + list.size() * 128);
    json::encodeValue(writer, list);
    return json::finishJson(std::move(writer));
}

}  // namespace orvel
