#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/system/raw_value.h"

// A stand-in for the platform's app-intent framework: each intent type is one constant
// `IntentType` record (its metadata plus two function pointers); an `Intent` is a value naming
// its type and holding its parameter values. Metadata that the type does not set stays absent,
// so "not set" (the platform default applies) is kept apart from every explicit value.
namespace orvel::platform {

enum class IntentAuthenticationPolicy { alwaysAllowed, requiresAuthentication, requiresLocalDeviceAuthentication };
enum class InputConnectionBehavior { defaultBehavior, connectToPreviousIntentResult };
// IntentParameter.IntControlStyle
enum class IntControlStyle { field, slider, stepper };

// The platform's app enumeration (AppEnum): a type display name and one display name per case.
struct AppEnumCase {
    std::string_view rawValue;
    std::string_view displayName;
    friend bool operator==(const AppEnumCase&, const AppEnumCase&) = default;
};

struct AppEnumType {
    std::string_view name;             // the enumeration's type name, e.g. "OrvelPlaybackAction"
    std::string_view typeDisplayName;  // e.g. "Playback Action"
    std::vector<AppEnumCase> cases;    // declaration order
    friend bool operator==(const AppEnumType&, const AppEnumType&) = default;
};

// A parameter value: an integer, or the raw value of an enumeration case.
using IntentValue = std::variant<std::int64_t, std::string>;

enum class IntentParameterKind { integer, enumeration };

struct IntentInclusiveRange {
    std::optional<std::int64_t> lowerBound;
    std::optional<std::int64_t> upperBound;
    friend bool operator==(const IntentInclusiveRange&, const IntentInclusiveRange&) = default;
};

struct IntentParameterDeclaration {
    std::string_view name;  // the field, e.g. "action"
    IntentParameterKind kind = IntentParameterKind::integer;
    std::string_view title;
    std::optional<std::string_view> description;
    std::optional<IntentValue> defaultValue;
    std::optional<IntControlStyle> controlStyle;
    std::optional<IntentInclusiveRange> inclusiveRange;
    std::optional<std::string_view> requestValueDialog;
    std::optional<std::string_view> disambiguationDialog;
    InputConnectionBehavior inputConnectionBehavior = InputConnectionBehavior::defaultBehavior;
    // Enumeration parameters: the enumeration and the values offered (all cases unless narrowed).
    std::optional<AppEnumType> enumeration;
    std::vector<std::string_view> supportedValues;
    friend bool operator==(const IntentParameterDeclaration&, const IntentParameterDeclaration&) = default;
};

struct IntentParameterValue {
    std::string name;
    IntentValue value;
    friend bool operator==(const IntentParameterValue&, const IntentParameterValue&) = default;
};

struct IntentType;

// One intent: its type (a constant record of program lifetime) and its parameter values.
struct Intent {
    const IntentType* type = nullptr;
    std::vector<IntentParameterValue> parameters;
    friend bool operator==(const Intent&, const Intent&) = default;
};

// IntentResult.result(): no value, no dialog.
struct IntentResult {
    friend bool operator==(const IntentResult&, const IntentResult&) = default;
};

struct IntentType {
    std::string_view name;  // e.g. "OrvelPlaybackIntent"
    std::string_view title;
    std::optional<std::string_view> description;
    std::optional<std::string_view> parameterSummary;
    std::optional<IntentAuthenticationPolicy> authenticationPolicy;
    std::optional<bool> openAppWhenRun;
    std::optional<bool> isDiscoverable;
    std::optional<std::vector<std::string_view>> supportedModes;
    std::optional<std::vector<std::string_view>> allowedExecutionTargets;
    std::vector<IntentParameterDeclaration> parameters;
    // The argument-free initializer, the form the framework uses.
    Intent (*initialize)() = nullptr;
    // Runs the intent; the framework calls it on an asynchronous task, off the main thread.
    IntentResult (*perform)(const Intent& intent) = nullptr;
};

const IntentParameterDeclaration* findParameter(const IntentType& type, std::string_view name);
std::optional<IntentValue> parameterValue(const Intent& intent, std::string_view name);
// Sets (or adds) one parameter value.
void setParameterValue(Intent& intent, std::string_view name, IntentValue value);

// Creating an intent as the framework does: the argument-free initializer, then each given
// parameter set in turn. A name that is no parameter of the type, or a text that does not fit
// the parameter (not a 64-bit integer; not a supported raw value), gives no intent and a
// one-line reason.
struct IntentCreation {
    std::optional<Intent> intent;
    std::string failure;
};
IntentCreation makeIntent(const IntentType& type, std::span<const std::pair<std::string, std::string>> textValues);

// Parses a parameter value from text: a decimal 64-bit integer (optional '-', digits only), or a
// raw value among the parameter's supported values.
std::optional<IntentValue> parseParameterValue(const IntentParameterDeclaration& parameter, std::string_view text);

// The desktop entry of the application that contains the widget: the host's bundle identifier
// followed by ".desktop", looked up in the XDG application folders.
std::string containingApplicationEntry();

// Calls the type's perform on the calling thread; then, for a type whose openAppWhenRun is true,
// launches the containing application's desktop entry when one is installed (without waiting
// for the application).
IntentResult performIntent(const Intent& intent);

// Runs perform as an asynchronous task: on a worker thread, while the calling thread (the main
// thread, when it calls this) keeps running the main-thread queue until the task is done.
IntentResult performIntentAsTask(const Intent& intent);

// The metadata of the given intent types as one JSON array (UTF-8, no trailing newline).
// Settings that are not set are written as null.
std::string intentMetadataJSON(std::span<const IntentType* const> types);

}  // namespace orvel::platform

template <>
struct orvel::platform::RawValues<orvel::platform::IntentAuthenticationPolicy> {
    using P = orvel::platform::IntentAuthenticationPolicy;
    static constexpr std::array cases{P::alwaysAllowed, P::requiresAuthentication, P::requiresLocalDeviceAuthentication};
    static constexpr std::array<std::string_view, 3> names{"alwaysAllowed", "requiresAuthentication",
                                                           "requiresLocalDeviceAuthentication"};
};

template <>
struct orvel::platform::RawValues<orvel::platform::InputConnectionBehavior> {
    using B = orvel::platform::InputConnectionBehavior;
    static constexpr std::array cases{B::defaultBehavior, B::connectToPreviousIntentResult};
    static constexpr std::array<std::string_view, 2> names{"default", "connectToPreviousIntentResult"};
};

template <>
struct orvel::platform::RawValues<orvel::platform::IntControlStyle> {
    using S = orvel::platform::IntControlStyle;
    static constexpr std::array cases{S::field, S::slider, S::stepper};
    static constexpr std::array<std::string_view, 3> names{"field", "slider", "stepper"};
};
