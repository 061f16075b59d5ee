/*
 * Parses the window host's command line into options. Each pass of the loop checks the option's
 * name, takes its value and validates it; the first mistake stops the parse with a usage message.
 * On success exitStatus is left as the caller set it.
 */
#include <cmath>
#include <string>

#include "app/widgets/window/window_host_options.h"

namespace orvel::app {
namespace {

constexpr double largestSide = 4096;
constexpr double farthestPosition = 1'000'000;


std::string inQuotes(std::string_view text) { return std::string("\"").append(text).append("\""); }

}  // namespace

std::optional<WindowHostOptions> parseWindowHostOptions(Arguments arguments, int& exitStatus) {
    // Sets exitStatus and returns the empty result in one step, so no error path can do one
    // without the other.
    auto fail = [&](const std::string& message) -> std::optional<WindowHostOptions> {
        exitStatus = usageError(message);
        return std::nullopt;
    };
    WindowHostOptions options;
    while (!arguments.empty()) {
        std::string_view option = arguments.front();
        // Names are compared whole and before a value is taken, so "--size=300x200" is reported as
        // an unknown option, not as a missing value.
        if (option != "--family" && option != "--size" && option != "--position") {
            return fail("unknown option " + inQuotes(option));
        }
        bool missingValue = false;
        std::optional<std::string_view> value = takeOptionValue(arguments, option, missingValue);
        if (missingValue || !value) return fail(std::string(option) + " needs a value");
        if (option == "--family") {
            auto family = platform::fromRawValue<platform::WidgetFamily>(*value);
            if (!family) {
                return fail("unknown family " + inQuotes(*value) +
                            " (systemSmall, systemMedium, systemLarge or systemExtraLarge)");
            }
            // Unlike the other two options this one may be repeated, and repeats are kept: the
            // same family given twice yields two entries.
            options.families.push_back(*family);
        } else if (option == "--size") {
            if (options.size) return fail("--size given twice");
            auto size = parseNumberPair(*value, 'x');
            // The limits apply before rounding: 4096.3 is refused although it would round to 4096,
            // while 329.5x155 passes and becomes 330x155.
            if (!size || size->first < 1 || size->second < 1 || size->first > largestSide || size->second > largestSide) {
                return fail("--size wants WIDTHxHEIGHT in points, each 1 to 4096, not " + inQuotes(*value));
            }
            options.size = ui::Size{std::round(size->first), std::round(size->second)};
        } else {
            if (options.position) return fail("--position given twice");
            auto position = parseNumberPair(*value, ',');
            if (!position || std::fabs(position->first) > farthestPosition || std::fabs(position->second) > farthestPosition) {
                return fail("--position wants X,Y in points (screen pixels divided by the desktop's scale), not " +
                            inQuotes(*value));
            }
            // Halves round away from zero, so -12.5,40 becomes -13,40.
            options.position = ui::Point{std::round(position->first), std::round(position->second)};
        }
    }
    if (options.families.empty()) options.families.push_back(platform::WidgetFamily::systemMedium);
    return options;
}

}  // namespace orvel::app
