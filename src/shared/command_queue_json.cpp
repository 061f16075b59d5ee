#include "shared/command_queue.h"
#include "shared/json_fields.h"

namespace orvel {

using json::readField;
using json::readUUIDField;
using json::writeField;
using json::writeUUIDField;

bool decodeValue(json::JsonValue value, OrvelWidgetCommandRequest& request) {
    if (json::kindOf(value) != json::JsonKind::object) return false;
    return readUUIDField(value, "id", request.id) && readField(value, "command", request.command) &&
           readField(value, "createdAt", request.createdAt) && readField(value, "argument", request.argument);
}

void encodeValue(json::JsonWriter& writer, const OrvelWidgetCommandRequest& request) {
    json::beginObject(writer);
    writeUUIDField(writer, "id", request.id);
    writeField(writer, "command", request.command);
    writeField(writer, "createdAt", request.createdAt);
    writeField(writer, "argument", request.argument);
    json::endObject(writer);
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
    writer.text.reserve(2 + list.size() * 128);
    json::encodeValue(writer, list);
    return json::finishJson(std::move(writer));
}

}  // namespace orvel
