#pragma once
#include <vector>

#include "platform/system/date.h"

namespace orvel::platform {

// The platform's timeline: entries to show and when to ask again.
template <typename Entry>
struct Timeline {
    std::vector<Entry> entries;
    Date reloadAfter;  // TimelineReloadPolicy.after
    friend bool operator==(const Timeline&, const Timeline&) = default;
};

}  // namespace orvel::platform
