#include "app/widgets/window/freed_memory.h"

#include <malloc.h>

#include "platform/dispatch/concurrent_queue.h"
#include "views/artwork_view.h"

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
    platform::dispatchAsync(trims(), [] {
        // The old artwork's picture is held by nothing but the decode memory once the frame that
        // showed it is gone, and a picture drawn small is far within that memory's bounds.
        forgetUnusedDecodedPictures();
        malloc_trim(0);
    });
}

}  // namespace orvel::app
