#include "app/widgets/window/freed_memory.h"

#include <malloc.h>

#include "platform/dispatch/concurrent_queue.h"

namespace orvel::app {
namespace {

// glibc's own starting values, kept from rising.
constexpr int mmapThresholdBytes = 128 * 1024;
constexpr int trimThresholdBytes = 128 * 1024;

platform::DispatchGroup& trims() {
    // Never destroyed: a trim may still run as the process ends.
    static platform::DispatchGroup* group = new platform::DispatchGroup();
    return *group;
}

}  // namespace

void keepLargeBlocksInOwnMappings() {
    mallopt(M_MMAP_THRESHOLD, mmapThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, trimThresholdBytes);
}

void returnFreedMemoryInBackground() {
    platform::dispatchAsync(trims(), [] { malloc_trim(0); });
}

}  // namespace orvel::app
