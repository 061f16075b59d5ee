#pragma once
#include "platform/widgetkit/widget_family.h"

namespace orvel {

// Every rule written for the extra-large family applies to any family without rules of its own.
constexpr bool followsExtraLargeRules(platform::WidgetFamily family) {
    using platform::WidgetFamily;
    return family != WidgetFamily::systemSmall && family != WidgetFamily::systemMedium &&
           family != WidgetFamily::systemLarge;
}

}  // namespace orvel
