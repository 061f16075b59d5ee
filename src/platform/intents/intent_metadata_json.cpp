#include <cstdio>
#include <string>

#include "platform/intents/app_intent.h"

namespace orvel::platform {
namespace {

void appendString(std::string& out, std::string_view text) {
    out += '"';
    for (unsigned char character : text) {
        switch (character) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (character < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", character);
                out += escaped;
            } else {
                out += static_cast<char>(character);
            }
        }
    }
    out += '"';
}

void appendKey(std::string& out, std::string_view key) {
    appendString(out, key);
    out += ':';
}

void appendOptionalString(std::string& out, const std::optional<std::string_view>& text) {
    if (text) {
        appendString(out, *text);
    } else {
        out += "null";
    }
}

void appendOptionalBool(std::string& out, const std::optional<bool>& value) {
    out += value ? (*value ? "true" : "false") : "null";
}

void appendOptionalInteger(std::string& out, const std::optional<std::int64_t>& value) {
    out += value ? std::to_string(*value) : "null";
}

template <typename E>
void appendOptionalRaw(std::string& out, const std::optional<E>& value) {
    appendOptionalString(out, value ? std::optional<std::string_view>(rawValue(*value)) : std::nullopt);
}

void appendStringList(std::string& out, const std::optional<std::vector<std::string_view>>& list) {
    if (!list) {
        out += "null";
        return;
    }
    out += '[';
    for (std::size_t index = 0; index < list->size(); ++index) {
        if (index) out += ',';
        appendString(out, (*list)[index]);
    }
    out += ']';
}

void appendValue(std::string& out, const std::optional<IntentValue>& value) {
    if (!value) {
        out += "null";
    } else if (const auto* number = std::get_if<std::int64_t>(&*value)) {
        out += std::to_string(*number);
    } else {
        appendString(out, std::get<std::string>(*value));
    }
}

std::string_view displayNameOf(const IntentParameterDeclaration& parameter, std::string_view raw) {
    if (parameter.enumeration) {
        for (const auto& enumCase : parameter.enumeration->cases) {
            if (enumCase.rawValue == raw) return enumCase.displayName;
        }
    }
    return raw;
}

void appendParameter(std::string& out, const IntentParameterDeclaration& parameter) {
    out += '{';
    appendKey(out, "name");
    appendString(out, parameter.name);
    out += ',';
    appendKey(out, "type");
    if (parameter.kind == IntentParameterKind::integer) {
        appendString(out, "Int");
    } else {
        appendOptionalString(out, parameter.enumeration ? std::optional(parameter.enumeration->name) : std::nullopt);
    }
    if (parameter.enumeration) {
        out += ',';
        appendKey(out, "typeDisplayName");
        appendString(out, parameter.enumeration->typeDisplayName);
    }
    out += ',';
    appendKey(out, "title");
    appendString(out, parameter.title);
    out += ',';
    appendKey(out, "description");
    appendOptionalString(out, parameter.description);
    out += ',';
    appendKey(out, "default");
    appendValue(out, parameter.defaultValue);
    out += ',';
    appendKey(out, "controlStyle");
    appendOptionalRaw(out, parameter.controlStyle);
    out += ',';
    appendKey(out, "inclusiveRange");
    if (parameter.inclusiveRange) {
        out += '{';
        appendKey(out, "lowerBound");
        appendOptionalInteger(out, parameter.inclusiveRange->lowerBound);
        out += ',';
        appendKey(out, "upperBound");
        appendOptionalInteger(out, parameter.inclusiveRange->upperBound);
        out += '}';
    } else {
        out += "null";
    }
    out += ',';
    appendKey(out, "requestValueDialog");
    appendOptionalString(out, parameter.requestValueDialog);
    out += ',';
    appendKey(out, "disambiguationDialog");
    appendOptionalString(out, parameter.disambiguationDialog);
    out += ',';
    appendKey(out, "inputConnectionBehavior");
    appendString(out, rawValue(parameter.inputConnectionBehavior));
    out += ',';
    appendKey(out, "supportedValues");
    if (parameter.kind == IntentParameterKind::enumeration) {
        out += '[';
        for (std::size_t index = 0; index < parameter.supportedValues.size(); ++index) {
            if (index) out += ',';
            out += '{';
            appendKey(out, "value");
            appendString(out, parameter.supportedValues[index]);
            out += ',';
            appendKey(out, "displayName");
            appendString(out, displayNameOf(parameter, parameter.supportedValues[index]));
            out += '}';
        }
        out += ']';
    } else {
        out += "null";
    }
    out += '}';
}

}  // namespace

std::string intentMetadataJSON(std::span<const IntentType* const> types) {
    std::string out = "[";
    bool first = true;
    for (const auto* type : types) {
        if (!type) continue;
        if (!first) out += ',';
        first = false;
        out += '{';
        appendKey(out, "name");
        appendString(out, type->name);
        out += ',';
        appendKey(out, "title");
        appendString(out, type->title);
        out += ',';
        appendKey(out, "description");
        appendOptionalString(out, type->description);
        out += ',';
        appendKey(out, "parameterSummary");
        appendOptionalString(out, type->parameterSummary);
        out += ',';
        appendKey(out, "authenticationPolicy");
        appendOptionalRaw(out, type->authenticationPolicy);
        out += ',';
        appendKey(out, "openAppWhenRun");
        appendOptionalBool(out, type->openAppWhenRun);
        out += ',';
        appendKey(out, "isDiscoverable");
        appendOptionalBool(out, type->isDiscoverable);
        out += ',';
        appendKey(out, "supportedModes");
        appendStringList(out, type->supportedModes);
        out += ',';
        appendKey(out, "allowedExecutionTargets");
        appendStringList(out, type->allowedExecutionTargets);
        out += ',';
        appendKey(out, "parameters");
        out += '[';
        for (std::size_t index = 0; index < type->parameters.size(); ++index) {
            if (index) out += ',';
            appendParameter(out, type->parameters[index]);
        }
        out += "]}";
    }
    out += ']';
    return out;
}

}  // namespace orvel::platform
