#pragma once
#include <optional>
#include <string>
#include <vector>

namespace orvel::testing {

// Sets (or, with nothing, unsets) environment variables for the guard's lifetime and restores
// the old values after. The environment is per process; ctest runs each test in its own
// process, so this is parallel-safe, but do not use it while other threads run.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const std::string& name, const std::optional<std::string>& value);

private:
    struct Saved {
        std::string name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved_;
};

}  // namespace orvel::testing
