#pragma once
#include "platform/widgetkit/widget_family.h"

namespace orvel {

// Every rule written for the extra-large family applies to any family without rules of its own.
constexpr bool followsExtraLargeRules(platform::WidgetFamily family) {
    using platform::WidgetFamily;
    return family != WidgetFamily::systemSmall && family != WidgetFamily::systemMedium &&
           family != WidgetFamily::systemLarge;
}

// How far the title, the artist and the album shrink to fit before they are cut, in every family.
inline constexpr double trackTextMinimumScaleFactor = 0.72;

}  // namespace orvel
