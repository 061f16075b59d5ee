/*
 * Finds intent parameters by name, turns text into typed values, builds intents from name and text
 * pairs, and runs them. makeIntent starts from the type's initializer, then passes each pair
 * through findParameter, parseParameterValue and setParameterValue; the first pair that fails ends
 * the creation with a reason. performIntent works on the calling thread, and performIntentAsTask
 * hands that same call to runAsTask.
 */
#include "platform/intents/app_intent.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <thread>

#include "platform/dispatch/main_thread.h"
#include "platform/system/build_identifiers.h"
#include "platform/workspace/workspace.h"

namespace orvel::platform {

// The result points into type.parameters, so it must not outlive that vector or a change to it.
const IntentParameterDeclaration* findParameter(const IntentType& type, std::string_view name) {
    for (const auto& parameter : type.parameters) {
        if (parameter.name == name) return &parameter;
    }
    return nullptr;
}

// Reads only what the intent itself holds. A declared defaultValue is not consulted, so a declared
// parameter can still give nullopt.
std::optional<IntentValue> parameterValue(const Intent& intent, std::string_view name) {
    for (const auto& parameter : intent.parameters) {
        if (parameter.name == name) return parameter.value;
    }
    return std::nullopt;
}

// Replacing in place keeps the entry's position, which matters because Intent equality compares
// the parameters in order.
void setParameterValue(Intent& intent, std::string_view name, IntentValue value) {
    for (auto& parameter : intent.parameters) {
        if (parameter.name == name) {
            parameter.value = std::move(value);
            return;
        }
    }
    intent.parameters.push_back({std::string(name), std::move(value)});
}

std::optional<IntentValue> parseParameterValue(const IntentParameterDeclaration& parameter, std::string_view text) {
    switch (parameter.kind) {
    case IntentParameterKind::integer: {
        // from_chars takes no '+', no spaces and no base prefix: plain decimal digits only.
        std::int64_t number = 0;
        const char* end = text.data() + text.size();
        auto [stop, error] = std::from_chars(text.data(), end, number);
        // Each test catches a different input: "12x" parses as 12 but stops before the end, and
        // 9223372036854775808 is one past the largest value and sets error.
        if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
        return IntentValue(number);
    }
    case IntentParameterKind::enumeration: {
        // The match is exact, including case, and is made against the raw values offered rather
        // than the display names.
        auto supported = std::find(parameter.supportedValues.begin(), parameter.supportedValues.end(), text);
        if (supported == parameter.supportedValues.end()) return std::nullopt;
        return IntentValue(std::string(text));
    }
    }
    return std::nullopt;
}

namespace {

std::string expectedValues(const IntentParameterDeclaration& parameter) {
    if (parameter.kind == IntentParameterKind::integer) return "a 64-bit integer";
    std::string text = "one of";
    for (auto value : parameter.supportedValues) text.append(" ").append(value);
    return text;
}

}  // namespace

IntentCreation makeIntent(const IntentType& type, std::span<const std::pair<std::string, std::string>> textValues) {
    // Pairs are applied over the initializer's values, so a parameter that is not named keeps its
    // initial value. Without an initializer the intent starts with no values.
    Intent intent = type.initialize ? type.initialize() : Intent{&type, {}};
    for (const auto& [name, text] : textValues) {
        const auto* parameter = findParameter(type, name);
        if (!parameter) {
            return {std::nullopt, std::string(type.name).append(" has no parameter \"").append(name).append("\"")};
        }
        auto value = parseParameterValue(*parameter, text);
        if (!value) {
            return {std::nullopt, std::string("invalid value \"")
                                      .append(text)
                                      .append("\" for ")
                                      .append(name)
                                      .append(": expected ")
                                      .append(expectedValues(*parameter))};
        }
        // When a name is given twice, the later text wins, though the earlier one must still
        // parse.
        setParameterValue(intent, name, std::move(*value));
    }
    return {std::move(intent), {}};
}

std::string containingApplicationEntry() { return std::string(hostBundleIdentifier) + ".desktop"; }

IntentResult performIntent(const Intent& intent) {
    if (!intent.type) return {};
    // A type without perform gives an empty result and still reaches the launch below.
    IntentResult result = intent.type->perform ? intent.type->perform(intent) : IntentResult{};
    // The framework's part of openAppWhenRun: the application that contains the widget is
    // brought up; not there (no entry installed), nothing happens.
    if (intent.type->openAppWhenRun.value_or(false)) launchApplication(containingApplicationEntry());
    return result;
}

IntentResult performIntentAsTask(const Intent& intent) {
    IntentResult result;
    // The lambda writes to a local by reference, so this relies on runAsTask returning only after
    // the task is done.
    runAsTask([&] { result = performIntent(intent); });
    return result;
}

}  // namespace orvel::platform
