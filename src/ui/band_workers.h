#pragma once
#include <functional>

namespace orvel::ui {

// Runs `task(0)` … `task(count - 1)`, each once, on the calling thread and on worker threads
// kept for the whole process (at most 8); returns when every one has run. The caller takes
// tasks too, so a frame never waits for workers busy with another frame's tasks.
void runOnWorkers(int count, const std::function<void(int)>& task);

}  // namespace orvel::ui
