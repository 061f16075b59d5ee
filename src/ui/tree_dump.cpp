#include "ui/tree_dump.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <variant>

#include "ui/view_node.h"

namespace orvel::ui {
namespace {

class Writer {
public:
    std::string output;

    void number(double value) {
        if (!std::isfinite(value)) {
            // JSON has no infinity; a frame never holds one, a probe value might.
            output += value > 0 ? "1e308" : (value < 0 ? "-1e308" : "0");
            return;
        }
        if (value == 0) value = 0;  // no "-0"
        char buffer[32];
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
        output.append(buffer, end);
    }
    void string(std::string_view text) {
        output += '"';
        for (unsigned char character : text) {
            switch (character) {
                case '"': output += "\\\""; break;
                case '\\': output += "\\\\"; break;
                case '\n': output += "\\n"; break;
                case '\r': output += "\\r"; break;
                case '\t': output += "\\t"; break;
                default:
                    if (character < 0x20) {
                        char escaped[8];
                        std::snprintf(escaped, sizeof escaped, "\\u%04x", character);
                        output += escaped;
                    } else {
                        output += static_cast<char>(character);
                    }
            }
        }
        output += '"';
    }
    void key(std::string_view name) {
        output += ',';
        string(name);
        output += ':';
    }
    void color(const Color& value) {
        output += "{\"red\":";
        number(value.red);
        output += ",\"green\":";
        number(value.green);
        output += ",\"blue\":";
        number(value.blue);
        output += ",\"opacity\":";
        number(value.opacity);
        output += '}';
    }
};

void writeNode(Writer& writer, const LaidOutTree& tree, int index) {
    const LaidOutNode& node = tree.nodes[static_cast<std::size_t>(index)];
    writer.output += "{\"kind\":";
    writer.string(kindName(node.kind));
    writer.key("frame");
    writer.output += "{\"x\":";
    writer.number(node.frame.x);
    writer.output += ",\"y\":";
    writer.number(node.frame.y);
    writer.output += ",\"width\":";
    writer.number(node.frame.width);
    writer.output += ",\"height\":";
    writer.number(node.frame.height);
    writer.output += '}';
    if (node.identifier) {
        writer.key("id");
        writer.string(*node.identifier);
    }
    if (node.text) {
        writer.key("text");
        writer.string(*node.text);
    }
    if (node.fontSize) {
        writer.key("fontSize");
        writer.number(*node.fontSize);
    }
    if (node.truncated) {
        writer.key("truncated");
        writer.output += "true";
    }
    if (node.symbolName) {
        writer.key("symbol");
        writer.string(*node.symbolName);
    }
    if (node.color) {
        writer.key("color");
        writer.color(*node.color);
    }
    if (node.secondaryColor) {
        writer.key("secondaryColor");
        writer.color(*node.secondaryColor);
    }
    if (node.tint) {
        writer.key("tint");
        writer.color(*node.tint);
    }
    if (node.gradient) {
        writer.key("gradient");
        writer.output += "{\"stops\":[";
        for (std::size_t stop = 0; stop < node.gradient->stops.size(); ++stop) {
            if (stop > 0) writer.output += ',';
            writer.output += "{\"color\":";
            writer.color(node.gradient->stops[stop].color);
            writer.output += ",\"location\":";
            writer.number(node.gradient->stops[stop].location);
            writer.output += '}';
        }
        writer.output += "],\"startPoint\":{\"x\":";
        writer.number(node.gradient->startPoint.x);
        writer.output += ",\"y\":";
        writer.number(node.gradient->startPoint.y);
        writer.output += "},\"endPoint\":{\"x\":";
        writer.number(node.gradient->endPoint.x);
        writer.output += ",\"y\":";
        writer.number(node.gradient->endPoint.y);
        writer.output += "}}";
    }
    if (node.intent) {
        writer.key("intent");
        writer.output += "{\"type\":";
        writer.string(node.intent->type ? node.intent->type->name : std::string_view{});
        writer.output += ",\"parameters\":{";
        bool first = true;
        for (const auto& parameter : node.intent->parameters) {
            if (!first) writer.output += ',';
            first = false;
            writer.string(parameter.name);
            writer.output += ':';
            if (const auto* integer = std::get_if<std::int64_t>(&parameter.value)) {
                writer.output += std::to_string(*integer);
            } else {
                writer.string(std::get<std::string>(parameter.value));
            }
        }
        writer.output += "}}";
    }
    if (node.progressValue) {
        writer.key("progress");
        writer.output += "{\"value\":";
        writer.number(node.progressValue->value);
        writer.output += ",\"total\":";
        writer.number(node.progressValue->total);
        writer.output += '}';
    }
    if (node.progressInterval) {
        writer.key("progress");
        writer.output += "{\"start\":";
        writer.number(node.progressInterval->start.secondsSinceReferenceDate());
        writer.output += ",\"end\":";
        writer.number(node.progressInterval->end.secondsSinceReferenceDate());
        writer.output += '}';
    }
    if (node.timerStart) {
        writer.key("timer");
        writer.output += "{\"start\":";
        writer.number(node.timerStart->secondsSinceReferenceDate());
        writer.output += '}';
    }
    if (node.source) {
        if (const auto* shadow = std::get_if<ShadowPayload>(&node.source->payload)) {
            writer.key("shadow");
            writer.output += "{\"radius\":";
            writer.number(shadow->radius);
            writer.output += ",\"x\":";
            writer.number(shadow->x);
            writer.output += ",\"y\":";
            writer.number(shadow->y);
            writer.output += '}';
        } else if (const auto* blur = std::get_if<BlurPayload>(&node.source->payload)) {
            writer.key("blur");
            writer.output += "{\"radius\":";
            writer.number(blur->radius);
            writer.output += ",\"opaque\":";
            writer.output += blur->opacity == BlurOpacity::opaque ? "true" : "false";
            writer.output += '}';
        } else if (const auto* scale = std::get_if<ScalePayload>(&node.source->payload)) {
            writer.key("scale");
            writer.number(scale->scale);
        } else if (const auto* opacity = std::get_if<OpacityPayload>(&node.source->payload)) {
            writer.key("opacity");
            writer.number(opacity->opacity);
        }
    }
    if (node.disabled && node.kind == NodeKind::button) {
        writer.key("disabled");
        writer.output += "true";
    }
    if (!node.allowsHitTesting && (node.parent < 0 || tree.nodes[static_cast<std::size_t>(node.parent)].allowsHitTesting)) {
        writer.key("allowsHitTesting");
        writer.output += "false";
    }
    if (!node.markers.empty()) {
        writer.key("markers");
        writer.output += '[';
        for (std::size_t marker = 0; marker < node.markers.size(); ++marker) {
            if (marker > 0) writer.output += ',';
            writer.string(node.markers[marker]);
        }
        writer.output += ']';
    }
    writer.key("children");
    writer.output += '[';
    for (std::size_t child = 0; child < node.children.size(); ++child) {
        if (child > 0) writer.output += ',';
        writeNode(writer, tree, node.children[child]);
    }
    writer.output += "]}";
}

}  // namespace

std::string treeDumpJSON(const LaidOutTree& tree) {
    Writer writer;
    if (tree.nodes.empty()) return "{}";
    writeNode(writer, tree, 0);
    return writer.output;
}

}  // namespace orvel::ui
