#include "support/environment.h"

#include <cstdlib>

namespace orvel::testing {

void ScopedEnvironment::set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
    // Newest first, so that a variable set twice gets its original value back.
    for (auto saved = saved_.rbegin(); saved != saved_.rend(); ++saved) {
        if (saved->value) ::setenv(saved->name.c_str(), saved->value->c_str(), 1);
        else ::unsetenv(saved->name.c_str());
    }
}

}  // namespace orvel::testing
