/*
 * Builds JSON text by plain joining, with no escaping or checks: values must already be JSON, so a
 * string brings its own quotes.
 */
#include "support/json_object_text.h"

namespace orvel::testing {

std::string objectText(const JsonFields& fields) {
    std::string text = "{";
    for (const auto& [key, value] : fields) {
        // Anything beyond the opening brace means a member came before this one.
        if (text.size() > 1) text += ",";
        text += "\"" + key + "\":" + value;
    }
    return text + "}";
}

std::string arrayText(const std::vector<std::string>& elements) {
    std::string text = "[";
    for (const std::string& element : elements) text.append(text.size() > 1 ? "," : "").append(element);
    return text.append("]");
}

// Works on its own copy, so the caller's fields stay unchanged; with duplicate keys only the first
// is affected.
JsonFields with(JsonFields fields, const std::string& key, std::optional<std::string> value) {
    for (auto position = fields.begin(); position != fields.end(); ++position) {
        if (position->first != key) continue;
        if (value) {
            position->second = *value;
        } else {
            fields.erase(position);
        }
        return fields;
    }
    if (value) fields.emplace_back(key, *value);
    return fields;
}

}  // namespace orvel::testing
