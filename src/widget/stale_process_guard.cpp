#include "widget/stale_process_guard.h"

// Placeholder until the guard lands: nothing is ever replaced.
namespace orvel {
void captureLaunchBundleIdentity() {}
void exitIfBundleReplaced() {}
}  // namespace orvel
