#pragma once
#include <vector>

#include "platform/intents/app_intent.h"
#include "shared/store_write_faults.h"

namespace orvel {

// Performs the intent as the platform does (an asynchronous task while the calling thread keeps
// serving the main-thread queue) and returns the store writes it could not make. The intent's
// own result stays the plain one; this is only for callers that must not claim success.
std::vector<SharedStoreWriteFault> performIntentAsTaskRecordingFaults(const platform::Intent& intent);

// Performs the intent on the calling thread, likewise.
std::vector<SharedStoreWriteFault> performIntentRecordingFaults(const platform::Intent& intent);

}  // namespace orvel
