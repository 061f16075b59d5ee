// orvel-widgets placeholder|snapshot|timeline [--family F]: one provider request, one line of JSON.
#include <cstdio>
#include <string>

#include "app/widgets/provider_answer.h"
#include "app/widgets/widgets_commands.h"

namespace orvel::app {

int runProviderRequestCommand(std::string_view requestName, Arguments arguments) {
    // The table sends three names here, and the raw value lookup picks the request from the one
    // typed.
    const std::optional<ProviderRequest> request = platform::fromRawValue<ProviderRequest>(requestName);
    if (!request) return usageError(std::string("unknown command \"").append(requestName).append("\""));
    // Used when no --family is given.
    platform::WidgetFamily family = platform::WidgetFamily::systemMedium;
    while (!arguments.empty()) {
        bool missingValue = false;
        // Each pass either takes one --family and its value or returns with an error, so the loop
        // ends once arguments is empty.
        if (auto value = takeOptionValue(arguments, "--family", missingValue)) {
            family = familyNamed(*value);  // accepted whatever it is; the provider does not read it
            continue;
        }
        // Tells an option without its value from an unknown one; the test for a leading dash would
        // catch both.
        if (missingValue) return usageError("option --family needs a value");
        const std::string_view argument = arguments.front();
        if (argument.starts_with("-")) return usageError(std::string("unknown option \"").append(argument).append("\""));
        return usageError(std::string("unexpected argument \"").append(argument).append("\""));
    }
    // Asked only after all arguments have been accepted, so a usage error does no provider work.
    const std::optional<std::string> answer = answerProviderRequest(*request, family);
    if (!answer) {
        std::fprintf(stderr, "%s: the entry cannot be written as JSON\n", std::string(programName()).c_str());
        return 1;
    }
    std::printf("%s\n", answer->c_str());
    // Output is buffered, so a full disk, for example, may be noticed only at the flush; the exit
    // status then becomes 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace orvel::app
