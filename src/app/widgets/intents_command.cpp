/*
 * Prints the metadata of the catalog's intent types as JSON with a final newline; the flush makes
 * a failed write to stdout show as status 1.
 */
#include <cstdio>
#include <string>

#include "app/widgets/widgets_commands.h"
#include "intents/intent_catalog.h"

namespace orvel::app {

int runIntentsCommand(std::string_view, Arguments arguments) {
    if (!arguments.empty()) return usageError(std::string("intents: unexpected argument \"").append(arguments.front()).append("\""));
    std::string json = platform::intentMetadataJSON(allIntentTypes());
    json += '\n';
    std::fwrite(json.data(), 1, json.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace orvel::app
