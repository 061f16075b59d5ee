#include "app/widgets_commands.h"

namespace orvel::app {

// Not built yet.
int runPerformCommand(Arguments) { return usageError("this command is not available yet"); }

}  // namespace orvel::app
