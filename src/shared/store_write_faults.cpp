/*
 * Collects failed store writes per thread and puts them into words. Living recorders form a linked
 * stack: the constructor pushes, the destructor pops, and recordSharedStoreWriteFault appends to
 * the one on top. Once the store operation is over, its caller reads the recorder's faults and
 * passes them to pressWasNotSent or describeSharedStoreWriteFault.
 */
#include "shared/store_write_faults.h"

#include <algorithm>
#include <utility>

namespace orvel {
namespace {

// Top of this thread's stack, null when no recorder is alive. Being thread_local, it needs no
// lock, and a recorder sees nothing of writes made on other threads.
thread_local SharedStoreWriteRecorder* innermostRecorder = nullptr;

std::string_view whatWasNotStored(SharedStoreItem item) {
    switch (item) {
    case SharedStoreItem::pendingCommands: return "the command was not queued";
    case SharedStoreItem::playbackSnapshot: return "the changed snapshot was not stored";
    case SharedStoreItem::hostHeartbeat: return "the host heartbeat was not recorded";
    }
    // Reached only by a value outside the enum, since the switch handles each enumerator. Leaving
    // out a default lets the compiler warn when a new one is not handled.
    return "nothing was stored";
}

std::string_view why(SharedStoreWriteFailure failure, SharedStoreItem item) {
    const bool inSuite = item != SharedStoreItem::playbackSnapshot;
    switch (failure) {
    case SharedStoreWriteFailure::suiteLocked: return "the shared defaults suite is locked by another process";
    case SharedStoreWriteFailure::storageFull: return "the disk is full";
    case SharedStoreWriteFailure::notWritable:
        return inSuite ? "the shared defaults suite's folder is not writable" : "the shared store is not writable";
    case SharedStoreWriteFailure::storageError: return "the shared store could not be written";
    case SharedStoreWriteFailure::fallbackSuite:
        return "the shared defaults suite cannot be opened (it is not a defaults database, or cannot be read here), "
               "so it went to the widget's own suite, which the host application never reads";
    }
    return "the shared store could not be written";
}

}  // namespace

// No platform failure maps to fallbackSuite, so that value has to be set by whoever notices the
// fallback.
SharedStoreWriteFailure sharedStoreWriteFailure(platform::WriteFailure failure) {
    switch (failure) {
    case platform::WriteFailure::locked: return SharedStoreWriteFailure::suiteLocked;
    case platform::WriteFailure::storageFull: return SharedStoreWriteFailure::storageFull;
    case platform::WriteFailure::notWritable: return SharedStoreWriteFailure::notWritable;
    case platform::WriteFailure::storageError: return SharedStoreWriteFailure::storageError;
    }
    return SharedStoreWriteFailure::storageError;
}

// outer_ must take the old top before the body replaces it; the initializer list runs first.
SharedStoreWriteRecorder::SharedStoreWriteRecorder() : outer_(innermostRecorder) { innermostRecorder = this; }

// Right only when recorders end in the reverse order of their creation and on the thread that made
// them, as local variables do.
SharedStoreWriteRecorder::~SharedStoreWriteRecorder() { innermostRecorder = outer_; }

void recordSharedStoreWriteFault(SharedStoreWriteFault fault) {
    if (innermostRecorder) innermostRecorder->faults_.push_back(std::move(fault));
}

// An empty list gives false, and so does one that holds snapshot faults alone.
bool pressWasNotSent(const std::vector<SharedStoreWriteFault>& faults) {
    return std::any_of(faults.begin(), faults.end(),
                       [](const SharedStoreWriteFault& fault) { return fault.item != SharedStoreItem::playbackSnapshot; });
}

std::string describeSharedStoreWriteFault(const SharedStoreWriteFault& fault) {
    std::string text(whatWasNotStored(fault.item));
    text.append(": ").append(why(fault.failure, fault.item));
    // A fault without a location ends after the reason, with no empty parentheses.
    if (!fault.location.empty()) text.append(" (").append(fault.location).append(")");
    return text;
}

}  // namespace orvel
