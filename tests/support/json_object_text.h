#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

// JSON objects written key by key, for tests that vary one field of a document at a time.
namespace orvel::testing {

// Keys with their values as JSON text, in the order they are written.
using JsonFields = std::vector<std::pair<std::string, std::string>>;

std::string objectText(const JsonFields& fields);
std::string arrayText(const std::vector<std::string>& elements);

// Replaces (or, with nothing, removes) one key; a key not there yet is added at the end.
JsonFields with(JsonFields fields, const std::string& key, std::optional<std::string> value);

}  // namespace orvel::testing
