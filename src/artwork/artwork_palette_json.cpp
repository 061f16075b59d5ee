/*
 * Turns a palette into JSON text by pushing keys, numbers and object brackets through one writer
 * in document order. The helper adds one nested object per colour to the object its caller has
 * open, so begin and end calls must stay paired.
 */
#include "artwork/artwork_palette_json.h"

#include <string_view>
#include <utility>

#include "platform/system/json_writer.h"

namespace orvel {
namespace {

void writeColour(json::JsonWriter& writer, std::string_view key, const ArtworkPalette::RGB& colour) {
    // An array keeps the channels in a fixed order: red, green, blue.
    const std::pair<std::string_view, double> channels[] = {
        {"red", colour.red}, {"green", colour.green}, {"blue", colour.blue}};
    json::writeKey(writer, key);
    json::beginObject(writer);
    for (const auto& [name, value] : channels) {
        json::writeKey(writer, name);
        json::writeDouble(writer, value);
    }
    json::endObject(writer);
}

}  // namespace

std::string encodeArtworkPalette(const ArtworkPalette& palette) {
    // A line for people and scripts: the listing form's shortest numbers, and never a failed writer.
    json::JsonWriter writer{.form = json::JsonForm::listing};
    json::beginObject(writer);
    writeColour(writer, "primary", palette.primary);
    writeColour(writer, "secondary", palette.secondary);
    json::endObject(writer);
    return json::finishJsonText(std::move(writer));
}

}  // namespace orvel
