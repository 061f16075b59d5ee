#pragma once
#include <functional>

// The main thread: the thread that runs main. Work posted here runs in posting order on that
// thread. Until a main loop takes over (the desktop host plugs GLib's in with
// setMainThreadExecutor), posted work waits in a simple queue that the command-line tools run
// with runMainThreadQueue before they exit.
namespace orvel::platform {

bool isMainThread();

// Posts `work` to the main thread and returns at once (DispatchQueue.main.async).
void runOnMainThread(std::function<void()> work);

// Runs `work` on the main thread and returns when it has run: at once when called there.
// From another thread it waits until the main thread runs its queue (or its plugged-in loop).
void runOnMainThreadAndWait(const std::function<void()>& work);

// Replaces how posted work reaches the main thread, e.g. with g_main_context_invoke on the
// default context and g_main_context_iteration to run it. An executor without `post` restores
// the built-in queue. Work already waiting in the queue is handed to the new executor.
struct MainThreadExecutor {
    std::function<void(std::function<void()>)> post;
    // Runs the loop on the main thread until `finished` returns true.
    std::function<void(const std::function<bool()>& finished)> runUntil;
};
void setMainThreadExecutor(MainThreadExecutor executor);

// Runs queued work on the calling (main) thread until `finished` returns true, waiting for new
// work in between (through the executor's runUntil when one is plugged in). `finished` is
// checked before each wait and after each piece of work; call wakeMainThreadQueue after
// changing what it reads from another thread.
void runMainThreadQueueUntil(const std::function<bool()>& finished);
// Runs `work` as an asynchronous task: on a new thread, while the calling thread (the main
// thread, when it calls this) keeps running the main-thread queue until `work` is done.
void runAsTask(const std::function<void()>& work);
// Runs whatever is queued in the built-in queue now, and what that work posts, until it is empty.
void runMainThreadQueue();
void wakeMainThreadQueue();

}  // namespace orvel::platform
