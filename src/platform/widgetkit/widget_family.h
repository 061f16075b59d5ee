#pragma once
#include <array>
#include <string_view>

#include "platform/system/raw_value.h"

namespace orvel::platform {

// The widget sizes of the platform. Other names may arrive from a host; they are kept as
// `other` and laid out like the largest size.
enum class WidgetFamily { systemSmall, systemMedium, systemLarge, systemExtraLarge, other };

template <>
struct RawValues<WidgetFamily> {
    static constexpr std::array cases{WidgetFamily::systemSmall, WidgetFamily::systemMedium, WidgetFamily::systemLarge,
                                      WidgetFamily::systemExtraLarge};
    static constexpr std::array<std::string_view, 4> names{"systemSmall", "systemMedium", "systemLarge", "systemExtraLarge"};
};

}  // namespace orvel::platform
