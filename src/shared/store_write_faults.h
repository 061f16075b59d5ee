#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/raw_value.h"
#include "platform/system/write_failure.h"

// The store's operations never report a failed write. A caller that must not claim a press was
// sent (a command line, a window) opens a SharedStoreWriteRecorder around the operation and
// asks it afterwards what was not stored and why.
namespace orvel {

enum class SharedStoreItem { pendingCommands, playbackSnapshot, hostHeartbeat };

enum class SharedStoreWriteFailure {
    suiteLocked,
    storageFull,
    notWritable,
    storageError,
    // The shared suite cannot be opened (not a defaults database, or unreadable): the write went
    // to the widget's own suite, which the host application never reads.
    fallbackSuite,
};

struct SharedStoreWriteFault {
    SharedStoreItem item = SharedStoreItem::pendingCommands;
    SharedStoreWriteFailure failure = SharedStoreWriteFailure::storageError;
    std::string location;  // the file that was to be written
    friend bool operator==(const SharedStoreWriteFault&, const SharedStoreWriteFault&) = default;
};

SharedStoreWriteFailure sharedStoreWriteFailure(platform::WriteFailure failure);

// Collects the faults of the store writes this thread makes while it lives. Recorders nest: a
// fault goes to the innermost one. Without a recorder a fault is dropped.
class SharedStoreWriteRecorder {
public:
    SharedStoreWriteRecorder();
    ~SharedStoreWriteRecorder();
    SharedStoreWriteRecorder(const SharedStoreWriteRecorder&) = delete;
    SharedStoreWriteRecorder& operator=(const SharedStoreWriteRecorder&) = delete;

    const std::vector<SharedStoreWriteFault>& faults() const { return faults_; }

private:
    friend void recordSharedStoreWriteFault(SharedStoreWriteFault fault);
    SharedStoreWriteRecorder* outer_;
    std::vector<SharedStoreWriteFault> faults_;
};

void recordSharedStoreWriteFault(SharedStoreWriteFault fault);

// Whether the faults mean the press did not reach the host application: its command was not
// queued, or (opening the host) its heartbeat was not recorded. A snapshot copy that was not
// stored only delays what the widget shows until the host writes the next one.
bool pressWasNotSent(const std::vector<SharedStoreWriteFault>& faults);

// One line for a person: what was not stored and why, e.g. "the command was not queued: the
// shared defaults suite is locked by another process (…/defaults.sqlite3)".
std::string describeSharedStoreWriteFault(const SharedStoreWriteFault& fault);

}  // namespace orvel

template <>
struct orvel::platform::RawValues<orvel::SharedStoreItem> {
    using I = orvel::SharedStoreItem;
    static constexpr std::array cases{I::pendingCommands, I::playbackSnapshot, I::hostHeartbeat};
    static constexpr std::array<std::string_view, 3> names{"pendingCommands", "playbackSnapshot", "hostHeartbeat"};
};

template <>
struct orvel::platform::RawValues<orvel::SharedStoreWriteFailure> {
    using F = orvel::SharedStoreWriteFailure;
    static constexpr std::array cases{F::suiteLocked, F::storageFull, F::notWritable, F::storageError, F::fallbackSuite};
    static constexpr std::array<std::string_view, 5> names{"suiteLocked", "storageFull", "notWritable", "storageError",
                                                           "fallbackSuite"};
};
