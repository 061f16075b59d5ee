#pragma once
#include <atomic>
#include <cstddef>

// The largest single operator-new request since the last reset (this test executable replaces
// the global operator new to record it).
namespace orvel::testing {
void resetLargestAllocation();
std::size_t largestAllocation();
}  // namespace orvel::testing
