#include <string>
#include <utility>
#include <vector>

#include "app/widgets/widgets_commands.h"
#include "intents/intent_catalog.h"
#include "intents/press_outcome.h"
#include "platform/dispatch/main_thread.h"

namespace orvel::app {

// perform INTENT [NAME=VALUE ...]: everything is checked before the intent runs, so a usage
// error queues and writes nothing.
int runPerformCommand(std::string_view, Arguments arguments) {
    if (arguments.empty()) return usageError("perform: missing intent name (see \"orvel-widgets intents\")");
    const auto* type = findIntentType(arguments.front());
    if (!type) return usageError(std::string("perform: unknown intent \"").append(arguments.front()).append("\""));

    std::vector<std::pair<std::string, std::string>> values;
    for (auto argument : arguments.subspan(1)) {
        auto separator = argument.find('=');
        if (separator == std::string_view::npos || separator == 0) {
            return usageError(std::string("perform: expected NAME=VALUE, got \"").append(argument).append("\""));
        }
        values.emplace_back(std::string(argument.substr(0, separator)), std::string(argument.substr(separator + 1)));
    }
    auto creation = platform::makeIntent(*type, values);
    if (!creation.intent) return usageError("perform: " + creation.failure);

    std::vector<SharedStoreWriteFault> faults = performIntentAsTaskRecordingFaults(*creation.intent);
    // Work the intent left for the main thread runs before the process exits.
    platform::runMainThreadQueue();
    return reportStoreWriteFaults("perform", faults);
}

}  // namespace orvel::app
