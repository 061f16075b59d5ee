#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/defaults/defaults_suite.h"

namespace orvel::app {

// The JSON form of one stored value: {"type":"<type>","value":<value>}, where data is Base64
// text, a date a number of seconds since 1970-01-01 00:00:00 UTC, an integer a JSON integer,
// a real a JSON number, a boolean true or false. A real or date that JSON cannot carry is
// written as the string "Infinity", "-Infinity" or "NaN". Nothing when the value cannot be
// written at all (a string that is not valid UTF-8).
std::optional<std::string> defaultsValueJson(const platform::DefaultsValue& value);

// The whole suite: {"<key>":<value JSON>,...} in key order. Nothing names the first key whose
// value cannot be written (through `failedKey`).
std::optional<std::string> defaultsSuiteJson(const std::vector<std::pair<std::string, platform::DefaultsValue>>& values,
                                             std::string& failedKey);

}  // namespace orvel::app
