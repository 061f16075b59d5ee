#pragma once

// How the window process gives back what a large picture took once it is gone. glibc raises its
// mmap threshold to the size of any mapped block it frees, so after one large artwork every later
// one of that size comes from the heap, and a heap keeps its pages: fixed thresholds keep large
// blocks in mappings of their own. What smaller blocks leave free inside the arenas is handed
// back after each artwork change.
namespace orvel::app {

// Before the first picture is drawn.
void keepLargeBlocksInOwnMappings();
// The pictures no frame shows any more forgotten, and the free pages of every malloc arena back
// to the system, on a background thread.
void returnFreedMemoryInBackground();

}  // namespace orvel::app
