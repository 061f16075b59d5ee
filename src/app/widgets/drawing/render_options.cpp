// Option parsing shared by `render` and `tap`.
#include <cmath>
#include <string>
#include <string_view>

#include "app/widgets/drawing/render_options.h"
#include "platform/container/shared_container.h"
#include "views/widget_rendering.h"
#include "views/widget_text_warm_up.h"
#include "widget/now_playing_provider.h"

namespace orvel::app {
namespace {

// Large enough for any desktop widget, small enough that a typo cannot ask for gigabytes.
constexpr double largestSidePoints = 4096;
constexpr double largestScale = 4;
// At 4096x4096 points, scale 2 gives 8192 x 8192 = 67108864 pixels, exactly this limit and still
// allowed; scale 4 gives four times that and is refused.
constexpr double largestPixelCount = 64.0 * 1024 * 1024;


// The strict comparison demands at least one character before the suffix, so a bare ".png" does
// not count as a file name. Case matters too: "a.PNG" does not match.
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::pair<double, double> defaultSize(platform::WidgetFamily family) {
    ui::Size size = defaultWidgetSize(family);
    return {size.width, size.height};
}

std::string inQuotes(std::string_view text) { return std::string("\"").append(text).append("\""); }

}  // namespace

// Works in three stages: the loop collects each option into its own optional, the checks after it
// look at combinations, and only then are the results copied into the returned options. The empty
// optionals are what tell an option not given from one given twice.
std::optional<WidgetRenderOptions> parseWidgetRenderOptions(WidgetCommand command, Arguments arguments, int& exitStatus) {
    exitStatus = 0;
    // Returns the empty result as well as setting the status, so that every check can report and
    // leave in one statement.
    auto fail = [&](const std::string& message) -> std::optional<WidgetRenderOptions> {
        exitStatus = usageError(message);
        return std::nullopt;
    };
    const bool rendering = command == WidgetCommand::render;
    WidgetRenderOptions options;
    std::optional<platform::WidgetFamily> family;
    std::optional<std::pair<double, double>> size;
    std::optional<double> scale;
    std::optional<std::pair<double, double>> at;
    std::optional<std::string> output;
    bool placeholder = false;
    std::optional<std::string> entryPath;

    // Each pass must shorten the arguments: the flag drops itself, while options with a value
    // leave that to takeOptionValue.
    while (!arguments.empty()) {
        std::string_view option = arguments.front();
        if (option == "--placeholder") {
            if (placeholder) return fail("--placeholder given twice");
            placeholder = true;
            arguments = arguments.subspan(1);
            continue;
        }
        // Names are checked before a value is taken, so a mistyped last option is reported as
        // unknown and not as lacking a value. The set depends on the command: tap refuses --scale
        // and --output, render refuses --at.
        const bool known = option == "--family" || option == "--size" || option == "--entry" ||
                           (rendering && (option == "--scale" || option == "--output")) ||
                           (!rendering && option == "--at");
        if (!known) return fail("unknown option " + inQuotes(option));
        bool missingValue = false;
        std::optional<std::string_view> value = takeOptionValue(arguments, option, missingValue);
        if (!value) return fail(std::string(option) + " needs a value");
        auto repeated = [&] { return fail(std::string(option) + " given twice"); };

        if (option == "--family") {
            if (family) return repeated();
            family = platform::fromRawValue<platform::WidgetFamily>(*value);
            if (!family) {
                return fail("unknown family " + inQuotes(*value) +
                            " (systemSmall, systemMedium, systemLarge or systemExtraLarge)");
            }
        } else if (option == "--size") {
            if (size) return repeated();
            size = parseNumberPair(*value, 'x');
            // The ranges are written as negated "inside" tests because a NaN fails every
            // comparison and is thereby refused too; testing for "below 1 or above 4096" would let
            // it through.
            if (!size || !(size->first >= 1 && size->first <= largestSidePoints) ||
                !(size->second >= 1 && size->second <= largestSidePoints)) {
                return fail("--size wants WIDTHxHEIGHT in points, each from 1 to 4096, not " + inQuotes(*value));
            }
        } else if (option == "--scale") {
            if (scale) return repeated();
            scale = parseNumber(*value);
            if (!scale || !(*scale > 0 && *scale <= largestScale)) {
                return fail("--scale wants a number above 0 and at most 4, not " + inQuotes(*value));
            }
        } else if (option == "--output") {
            if (output) return repeated();
            if (!endsWith(*value, ".png") && !endsWith(*value, ".json")) {
                return fail("--output must name a .png or .json file, not " + inQuotes(*value));
            }
            output = std::string(*value);
        } else if (option == "--entry") {
            if (entryPath) return repeated();
            entryPath = std::string(*value);
        } else if (option == "--at") {
            if (at) return repeated();
            at = parseNumberPair(*value, ',');
            if (!at) return fail("--at wants X,Y in points, not " + inQuotes(*value));
        }
    }

    // These checks wait until the loop has ended because options may come in any order.
    if (!family) return fail("--family is required");
    if (placeholder && entryPath) return fail("--placeholder and --entry exclude each other");
    if (rendering && !output) return fail("--output is required");
    if (!rendering && !at) return fail("--at is required");

    options.family = *family;
    auto [width, height] = size.value_or(defaultSize(*family));
    options.width = width;
    options.height = height;
    // tap cannot set a scale, so it always gets 2.
    options.scale = scale.value_or(2.0);
    if (rendering) {
        // Each side is rounded up to whole pixels before multiplying: 100.5 points at scale 1.5
        // are 150.75, counted as 151. The sides are limited one by one above, but their product
        // with the scale still needs this check.
        double pixels = std::ceil(width * options.scale) * std::ceil(height * options.scale);
        if (pixels > largestPixelCount) return fail("the picture would be too large; lower --size or --scale");
        options.outputPath = *output;
        // The loop has already refused other endings, so a path without .png ends in .json.
        options.outputFormat = endsWith(*output, ".png") ? RenderOutputFormat::png : RenderOutputFormat::treeDump;
    } else {
        options.tapX = at->first;
        options.tapY = at->second;
    }
    // With neither option given, the source keeps its default, the store.
    if (placeholder) options.entrySource = EntrySource::placeholder;
    if (entryPath) {
        options.entrySource = EntrySource::file;
        options.entryPath = *entryPath;
    }
    return options;
}

std::optional<OrvelNowPlayingEntry> loadWidgetEntry(const WidgetRenderOptions& options, platform::DispatchGroup& textWarmUp,
                                                    int& exitStatus) {
    // The family is copied into the task, which may still be running after the options it came
    // from are gone. It is queued before the entry is loaded so that both proceed at once.
    platform::dispatchAsync(textWarmUp, [family = options.family] { prepareWidgetText(family); });
    exitStatus = 0;
    OrvelNowPlayingProvider provider;
    switch (options.entrySource) {
        case EntrySource::store: return provider.getSnapshot(options.family);
        case EntrySource::placeholder: return provider.placeholder(options.family);
        // Only the file source goes on past the switch; the other two have returned their entry
        // with status 0.
        case EntrySource::file: break;
    }
    std::optional<Bytes> bytes = platform::readWholeFile(options.entryPath);
    if (!bytes) {
        exitStatus = usageError("cannot read the entry file " + inQuotes(options.entryPath));
        return std::nullopt;
    }
    std::optional<OrvelNowPlayingEntry> entry = decodeNowPlayingEntry(*bytes);
    if (!entry) {
        exitStatus = usageError(inQuotes(options.entryPath) + " is not an entry in the form `snapshot` prints");
        return std::nullopt;
    }
    return entry;
}

}  // namespace orvel::app
