/*
 * Renders intent types as a JSON array, one object per non-null type with its parameters nested
 * inside. intentMetadataJSON owns the single JsonWriter and lends it to the helpers, which append
 * to it as they are called, so call order fixes key order and every begin needs its matching end.
 * Settings are read from the records alone; neither initialize nor perform is called.
 */
#include <string>

#include "platform/intents/app_intent.h"
#include "platform/system/json_writer.h"

namespace orvel::platform {
namespace {

using json::JsonWriter;

// The value, or null when it is not set.
template <typename T, typename Write>
void writeOptional(JsonWriter& writer, std::string_view key, const std::optional<T>& value, Write write) {
    // The key is written before the value is tested, so an unset setting still appears, as null,
    // and readers can tell it from an explicit false or 0.
    json::writeKey(writer, key);
    if (value) {
        // The callback writes just the value; writing a key there would leave this one without a
        // value.
        write(writer, *value);
    } else {
        json::writeNull(writer);
    }
}

void writeOptionalString(JsonWriter& writer, std::string_view key, const std::optional<std::string_view>& text) {
    writeOptional(writer, key, text, json::writeString);
}

void writeStringField(JsonWriter& writer, std::string_view key, std::string_view text) {
    json::writeKey(writer, key);
    json::writeString(writer, text);
}

template <typename E>
void writeOptionalRaw(JsonWriter& writer, std::string_view key, const std::optional<E>& value) {
    // The case is turned into its RawValues name first, so IntControlStyle::slider comes out as
    // "slider" and an unset style as null.
    writeOptionalString(writer, key, value ? std::optional<std::string_view>(rawValue(*value)) : std::nullopt);
}

// Keeps two cases apart: an unset list is null, while a list that is set but empty is [].
void writeStringList(JsonWriter& writer, std::string_view key, const std::optional<std::vector<std::string_view>>& list) {
    json::writeKey(writer, key);
    if (!list) {
        json::writeNull(writer);
        return;
    }
    json::beginArray(writer);
    for (std::string_view text : *list) json::writeString(writer, text);
    json::endArray(writer);
}

// The JSON type follows the variant's alternative: an integer 5 is written as the number 5, an
// enumeration's raw value as a string.
void writeValue(JsonWriter& writer, std::string_view key, const std::optional<IntentValue>& value) {
    json::writeKey(writer, key);
    if (!value) {
        json::writeNull(writer);
    } else if (const auto* number = std::get_if<std::int64_t>(&*value)) {
        json::writeInt64(writer, *number);
    } else {
        json::writeString(writer, std::get<std::string>(*value));
    }
}

// Falls back to the raw value when the parameter has no enumeration or none of its cases match, so
// the output always has some text to show.
std::string_view displayNameOf(const IntentParameterDeclaration& parameter, std::string_view raw) {
    if (parameter.enumeration) {
        for (const auto& enumCase : parameter.enumeration->cases) {
            if (enumCase.rawValue == raw) return enumCase.displayName;
        }
    }
    return raw;
}

// Writes one complete object, so it may only be called where the writer expects an array element
// or a value.
void writeParameter(JsonWriter& writer, const IntentParameterDeclaration& parameter) {
    json::beginObject(writer);
    writeStringField(writer, "name", parameter.name);
    if (parameter.kind == IntentParameterKind::integer) {
        writeStringField(writer, "type", "Int");
    } else {
        // An enumeration parameter takes its type name from the AppEnumType; if none is attached,
        // "type" is null.
        writeOptionalString(writer, "type", parameter.enumeration ? std::optional(parameter.enumeration->name) : std::nullopt);
    }
    // Unlike the optional settings around it, this key is left out altogether when there is no
    // enumeration, as for a typical integer parameter.
    if (parameter.enumeration) writeStringField(writer, "typeDisplayName", parameter.enumeration->typeDisplayName);
    writeStringField(writer, "title", parameter.title);
    writeOptionalString(writer, "description", parameter.description);
    writeValue(writer, "default", parameter.defaultValue);
    writeOptionalRaw(writer, "controlStyle", parameter.controlStyle);
    // A missing range is null as a whole, while a half-open one keeps both keys: a lower bound of
    // 0 alone gives lowerBound 0 and upperBound null.
    json::writeKey(writer, "inclusiveRange");
    if (parameter.inclusiveRange) {
        json::beginObject(writer);
        writeOptional(writer, "lowerBound", parameter.inclusiveRange->lowerBound, json::writeInt64);
        writeOptional(writer, "upperBound", parameter.inclusiveRange->upperBound, json::writeInt64);
        json::endObject(writer);
    } else {
        json::writeNull(writer);
    }
    writeOptionalString(writer, "requestValueDialog", parameter.requestValueDialog);
    writeOptionalString(writer, "disambiguationDialog", parameter.disambiguationDialog);
    writeStringField(writer, "inputConnectionBehavior", rawValue(parameter.inputConnectionBehavior));
    // Null marks a parameter that is not an enumeration; an enumeration that offers nothing gets
    // an empty array. The entries come from supportedValues, so a narrowed parameter lists fewer
    // values than its enumeration has cases.
    json::writeKey(writer, "supportedValues");
    if (parameter.kind == IntentParameterKind::enumeration) {
        json::beginArray(writer);
        for (std::string_view value : parameter.supportedValues) {
            json::beginObject(writer);
            writeStringField(writer, "value", value);
            writeStringField(writer, "displayName", displayNameOf(parameter, value));
            json::endObject(writer);
        }
        json::endArray(writer);
    } else {
        json::writeNull(writer);
    }
    json::endObject(writer);
}

}  // namespace

std::string intentMetadataJSON(std::span<const IntentType* const> types) {
    JsonWriter writer{.form = json::JsonForm::listing};
    json::beginArray(writer);
    for (const auto* type : types) {
        // Null entries are skipped before an object is opened, so they leave no trace in the
        // array.
        if (!type) continue;
        json::beginObject(writer);
        writeStringField(writer, "name", type->name);
        writeStringField(writer, "title", type->title);
        writeOptionalString(writer, "description", type->description);
        writeOptionalString(writer, "parameterSummary", type->parameterSummary);
        writeOptionalRaw(writer, "authenticationPolicy", type->authenticationPolicy);
        writeOptional(writer, "openAppWhenRun", type->openAppWhenRun, json::writeBoolean);
        writeOptional(writer, "isDiscoverable", type->isDiscoverable, json::writeBoolean);
        writeStringList(writer, "supportedModes", type->supportedModes);
        writeStringList(writer, "allowedExecutionTargets", type->allowedExecutionTargets);
        json::writeKey(writer, "parameters");
        json::beginArray(writer);
        for (const auto& parameter : type->parameters) writeParameter(writer, parameter);
        json::endArray(writer);
        json::endObject(writer);
    }
    json::endArray(writer);
    // The writer is given up here, so the outer array must already be closed and nothing can be
    // appended afterwards.
    return json::finishJsonText(std::move(writer));
}

}  // namespace orvel::platform
