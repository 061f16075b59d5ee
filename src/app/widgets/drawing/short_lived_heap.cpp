#include "app/widgets/drawing/short_lived_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace orvel::app {
namespace {

constexpr std::uintptr_t hugePageBytes = 2 * 1024 * 1024;
// Room for what one render of the largest family with the largest artwork holds at once.
constexpr int heapGrowthBytes = 64 * 1024 * 1024;
// Blocks below this come from the heap rather than mappings of their own.
constexpr int mmapThresholdBytes = 32 * 1024 * 1024;
// glibc's own limit on blocks in mappings of their own.
constexpr int mostMappedBlocks = 65536;

std::uintptr_t heapEnd() { return reinterpret_cast<std::uintptr_t>(sbrk(0)); }

}  // namespace

void placeHeapOnHugePages() {
#ifdef MADV_HUGEPAGE
    // One arena: every thread's blocks then share the huge pages rather than each starting a
    // mapping of its own, page by page.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, mmapThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, heapGrowthBytes * 2);
    mallopt(M_TOP_PAD, heapGrowthBytes);
    // A block larger than the free end grows the heap once, by the block and the pad (volatile:
    // the compiler would drop an allocation freed unused). Growing writes at the old end and
    // just past the block, which is as large as the pad so that this lies beyond what a render
    // uses.
    const std::uintptr_t oldEnd = heapEnd();
    mallopt(M_MMAP_MAX, 0);
    void* volatile growth = std::malloc(mallinfo2().keepcost + heapGrowthBytes);
    std::free(growth);
    mallopt(M_MMAP_MAX, mostMappedBlocks);
    // The next blocks are cut from the free end. The kernel maps a 2 MiB span page by page once
    // any page of it is touched, so the blocks up to the first boundary past both the free end's
    // start and the old end are set aside, never touched and kept until the process ends; the
    // boundary is advised first, since setting aside writes there.
    const std::uintptr_t end = heapEnd();
    const std::uintptr_t start = end - mallinfo2().keepcost;
    const std::uintptr_t boundary = (std::max(start, oldEnd + 64) + hugePageBytes - 1) & ~(hugePageBytes - 1);
    const std::uintptr_t lastBoundary = end & ~(hugePageBytes - 1);
    if (lastBoundary <= boundary) return;
    madvise(reinterpret_cast<void*>(boundary), lastBoundary - boundary, MADV_HUGEPAGE);
    // A block's size word stands just before it: a request this much short of the gap ends it
    // at the boundary.
    constexpr std::uintptr_t blockOverhead = sizeof(std::size_t);
    constexpr std::uintptr_t smallestGap = 64;
    if (boundary - start >= smallestGap) {
        void* volatile setAside = std::malloc(boundary - start - blockOverhead);
        static_cast<void>(setAside);
    }
#endif
}

}  // namespace orvel::app
