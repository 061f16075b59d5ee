/*
 * Turns a laid-out tree into JSON text by walking it depth first from node 0. The nodes sit in one
 * flat vector and refer to parent and children by index, so writeNode follows the indices and
 * nests each child's object in its parent's "children" array. One JsonWriter is passed by
 * reference through the whole walk, so the order of calls is the order of the text: a key goes
 * directly before its value, and a begin needs its matching end. Optional properties are left out
 * when absent, not written as null.
 */
#include "ui/tree_dump.h"

#include <variant>

#include "platform/system/json_writer.h"
#include "ui/view_node.h"

namespace orvel::ui {
namespace {

using json::JsonWriter;

// Like the other field helpers, writes a key and its value together, so it may only be called
// while an object is open.
void writeNumberField(JsonWriter& writer, std::string_view key, double value) {
    json::writeKey(writer, key);
    json::writeDouble(writer, value);
}

void writeStringField(JsonWriter& writer, std::string_view key, std::string_view value) {
    json::writeKey(writer, key);
    json::writeString(writer, value);
}

void writeBooleanField(JsonWriter& writer, std::string_view key, bool value) {
    json::writeKey(writer, key);
    json::writeBoolean(writer, value);
}

void writePoint(JsonWriter& writer, std::string_view key, double x, double y) {
    json::writeKey(writer, key);
    json::beginObject(writer);
    writeNumberField(writer, "x", x);
    writeNumberField(writer, "y", y);
    json::endObject(writer);
}

void writeColor(JsonWriter& writer, std::string_view key, const Color& value) {
    json::writeKey(writer, key);
    json::beginObject(writer);
    writeNumberField(writer, "red", value.red);
    writeNumberField(writer, "green", value.green);
    writeNumberField(writer, "blue", value.blue);
    writeNumberField(writer, "opacity", value.opacity);
    json::endObject(writer);
}

// Writes one node and, through recursion, everything below it, so the call depth equals the depth
// of the tree. The index must lie within tree.nodes, as it is used unchecked.
void writeNode(JsonWriter& writer, const LaidOutTree& tree, int index) {
    const LaidOutNode& node = tree.nodes[static_cast<std::size_t>(index)];
    json::beginObject(writer);
    writeStringField(writer, "kind", kindName(node.kind));
    json::writeKey(writer, "frame");
    json::beginObject(writer);
    writeNumberField(writer, "x", node.frame.x);
    writeNumberField(writer, "y", node.frame.y);
    writeNumberField(writer, "width", node.frame.width);
    writeNumberField(writer, "height", node.frame.height);
    json::endObject(writer);
    // The test is for presence, not content: an identifier or text that is set but empty is still
    // written, as an empty string.
    if (node.identifier) writeStringField(writer, "id", *node.identifier);
    if (node.text) writeStringField(writer, "text", *node.text);
    if (node.fontSize) writeNumberField(writer, "fontSize", *node.fontSize);
    // Written only when true, so a reader takes a missing key as false.
    if (node.truncated) writeBooleanField(writer, "truncated", true);
    if (node.symbolName) writeStringField(writer, "symbol", *node.symbolName);
    if (node.color) writeColor(writer, "color", *node.color);
    if (node.secondaryColor) writeColor(writer, "secondaryColor", *node.secondaryColor);
    if (node.tint) writeColor(writer, "tint", *node.tint);
    if (node.gradient) {
        json::writeKey(writer, "gradient");
        json::beginObject(writer);
        json::writeKey(writer, "stops");
        json::beginArray(writer);
        // The stops keep their stored order; a gradient without stops gives an empty array, so
        // "stops" is present in every gradient object.
        for (const auto& stop : node.gradient->stops) {
            json::beginObject(writer);
            writeColor(writer, "color", stop.color);
            writeNumberField(writer, "location", stop.location);
            json::endObject(writer);
        }
        json::endArray(writer);
        writePoint(writer, "startPoint", node.gradient->startPoint.x, node.gradient->startPoint.y);
        writePoint(writer, "endPoint", node.gradient->endPoint.x, node.gradient->endPoint.y);
        json::endObject(writer);
    }
    if (node.intent) {
        json::writeKey(writer, "intent");
        json::beginObject(writer);
        // An intent may have no type. The key is then written with an empty string, so the object
        // has the same two keys either way.
        writeStringField(writer, "type", node.intent->type ? node.intent->type->name : std::string_view{});
        json::writeKey(writer, "parameters");
        json::beginObject(writer);
        for (const auto& parameter : node.intent->parameters) {
            json::writeKey(writer, parameter.name);
            // An integer becomes a JSON number, and anything else must be a string: std::get
            // throws std::bad_variant_access for another alternative, so a new parameter type
            // needs its own branch here.
            if (const auto* integer = std::get_if<std::int64_t>(&parameter.value)) {
                json::writeInt64(writer, *integer);
            } else {
                json::writeString(writer, std::get<std::string>(parameter.value));
            }
        }
        json::endObject(writer);
        json::endObject(writer);
    }
    if (node.progressValue) {
        json::writeKey(writer, "progress");
        json::beginObject(writer);
        writeNumberField(writer, "value", node.progressValue->value);
        writeNumberField(writer, "total", node.progressValue->total);
        json::endObject(writer);
    }
    // Shares the key "progress" with the fixed value above. A reader tells the two apart by the
    // members: value and total there, start and end here.
    if (node.progressInterval) {
        json::writeKey(writer, "progress");
        json::beginObject(writer);
        // Dates go out as plain seconds from the reference date, not as the progress reached now,
        // so the dump does not depend on when it is made.
        writeNumberField(writer, "start", node.progressInterval->start.secondsSinceReferenceDate());
        writeNumberField(writer, "end", node.progressInterval->end.secondsSinceReferenceDate());
        json::endObject(writer);
    }
    if (node.timerStart) {
        json::writeKey(writer, "timer");
        json::beginObject(writer);
        writeNumberField(writer, "start", node.timerStart->secondsSinceReferenceDate());
        json::endObject(writer);
    }
    // Effects are read from the source's payload. A variant holds one alternative at a time, so at
    // most one of these branches runs; other payloads add nothing. Shadow and blur have several
    // values and get an object, while scale and opacity are bare numbers.
    if (node.source) {
        if (const auto* shadow = std::get_if<ShadowPayload>(&node.source->payload)) {
            json::writeKey(writer, "shadow");
            json::beginObject(writer);
            writeNumberField(writer, "radius", shadow->radius);
            writeNumberField(writer, "x", shadow->x);
            writeNumberField(writer, "y", shadow->y);
            json::endObject(writer);
        } else if (const auto* blur = std::get_if<BlurPayload>(&node.source->payload)) {
            json::writeKey(writer, "blur");
            json::beginObject(writer);
            writeNumberField(writer, "radius", blur->radius);
            writeBooleanField(writer, "opaque", blur->opacity == BlurOpacity::opaque);
            json::endObject(writer);
        } else if (const auto* scale = std::get_if<ScalePayload>(&node.source->payload)) {
            writeNumberField(writer, "scale", scale->scale);
        } else if (const auto* opacity = std::get_if<OpacityPayload>(&node.source->payload)) {
            writeNumberField(writer, "opacity", opacity->opacity);
        }
    }
    // Other kinds get no key even when their flag is set, which keeps the dump of a disabled
    // subtree down to its buttons.
    if (node.disabled && node.kind == NodeKind::button) writeBooleanField(writer, "disabled", true);
    // Marks only the top of a subtree that ignores hits. If the root allows them and its child A
    // and A's child B do not, A gets the key and B does not, because B's parent is already off. A
    // negative parent means there is none, and testing that first keeps the index from being used.
    if (!node.allowsHitTesting && (node.parent < 0 || tree.nodes[static_cast<std::size_t>(node.parent)].allowsHitTesting)) {
        writeBooleanField(writer, "allowsHitTesting", false);
    }
    if (node.accessibilityLabel) writeStringField(writer, "accessibilityLabel", *node.accessibilityLabel);
    if (node.accessibilityToggle) {
        json::writeKey(writer, "accessibilityToggle");
        json::beginObject(writer);
        writeStringField(writer, "kind",
                         node.accessibilityToggle->kind == AccessibilityToggleKind::pressed ? "pressed" : "checked");
        writeBooleanField(writer, "on", node.accessibilityToggle->state == ToggleState::on);
        json::endObject(writer);
    }
    if (!node.markers.empty()) {
        json::writeKey(writer, "markers");
        json::beginArray(writer);
        for (const auto& marker : node.markers) json::writeString(writer, marker);
        json::endArray(writer);
    }
    // Written even for a leaf, as an empty array, so a reader can descend without checking for the
    // key. The order is that of node.children.
    json::writeKey(writer, "children");
    json::beginArray(writer);
    for (int child : node.children) writeNode(writer, tree, child);
    json::endArray(writer);
    json::endObject(writer);
}

}  // namespace

// Node 0 is the root. An empty tree has no such node, so it gives an empty object instead of
// indexing past the end.
std::string treeDumpJSON(const LaidOutTree& tree) {
    JsonWriter writer{.form = json::JsonForm::listing};
    if (tree.nodes.empty()) {
        json::beginObject(writer);
        json::endObject(writer);
    } else {
        writeNode(writer, tree, 0);
    }
    // The writer is given up here, so nothing may be written to it afterwards.
    return json::finishJsonText(std::move(writer));
}

}  // namespace orvel::ui
