/*
 * Runs an intent while a fault recorder is alive and returns what it recorded, either directly or
 * inside a task.
 */
#include "intents/press_outcome.h"

#include "platform/dispatch/main_thread.h"

namespace orvel {

std::vector<SharedStoreWriteFault> performIntentRecordingFaults(const platform::Intent& intent) {
    SharedStoreWriteRecorder recorder;
    platform::performIntent(intent);
    return recorder.faults();
}

std::vector<SharedStoreWriteFault> performIntentAsTaskRecordingFaults(const platform::Intent& intent) {
    std::vector<SharedStoreWriteFault> faults;
    // The task fills a local by reference, so runAsTask must not return before the task has
    // finished.
    platform::runAsTask([&] { faults = performIntentRecordingFaults(intent); });
    return faults;
}

}  // namespace orvel
