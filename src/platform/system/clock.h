#pragma once
#include <functional>

#include "platform/system/date.h"

namespace orvel::platform {

// The one clock of the process. Reads the system's real-time clock unless a test replaced it.
Date now();

// Replaces the clock until the returned guard is destroyed. For tests; not for concurrent use
// with another replacement.
class ScopedClockOverride {
public:
    explicit ScopedClockOverride(std::function<Date()> clock);
    ~ScopedClockOverride();
    ScopedClockOverride(const ScopedClockOverride&) = delete;
    ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;
};

}  // namespace orvel::platform
