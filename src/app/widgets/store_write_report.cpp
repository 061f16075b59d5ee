/*
 * Prints store write faults and derives the exit status from whether the press was sent, not from
 * how many faults there were.
 */
#include <cstdio>
#include <string>

#include "app/widgets/widgets_commands.h"

namespace orvel::app {

int reportStoreWriteFaults(std::string_view command, const std::vector<SharedStoreWriteFault>& faults) {
    for (const SharedStoreWriteFault& fault : faults) {
        // A string_view need not end in a zero byte, so its length is passed as the precision.
        std::fprintf(stderr, "%s: %.*s: %s\n", std::string(programName()).c_str(), static_cast<int>(command.size()),
                     command.data(), describeSharedStoreWriteFault(fault).c_str());
    }
    return pressWasNotSent(faults) ? 1 : 0;
}

}  // namespace orvel::app
