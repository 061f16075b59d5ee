#pragma once
#include <vector>

#include "platform/widgetkit/widget_family.h"
#include "ui/font.h"

namespace orvel {

// A font the family's texts are set in, whether its digits are tabular (a different shaping), and
// how far its texts may shrink to fit (layout asks for the smallest size too).
struct WidgetTypeface {
    enum class Digits { proportional, monospaced };
    ui::Font font{};
    Digits digits = Digits::proportional;
    double minimumScaleFactor = 1;
    friend bool operator==(const WidgetTypeface&, const WidgetTypeface&) = default;
};

// Every typeface the family's views use, for any entry.
std::vector<WidgetTypeface> widgetTypefaces(platform::WidgetFamily family);

// Loads the family's typefaces and returns when they are ready.
// Loading a face (its file, tables, font set and shaper) is most of a fresh process's first
// layout; run beside the reading of the entry, it is off the way. Safe beside any layout.
void prepareWidgetText(platform::WidgetFamily family);

}  // namespace orvel
