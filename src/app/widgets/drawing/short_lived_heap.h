#pragma once

// The heap of a process that draws one frame and exits. Every 4 KiB page it touches for the first
// time costs a fault, some microseconds each, and a render touches a few thousand: on huge pages
// the kernel maps and zeroes 2 MiB at a time. Nothing is given back before the process ends.
namespace orvel::app {

// Before the first thread starts and the first large block is asked for.
void placeHeapOnHugePages();

}  // namespace orvel::app
