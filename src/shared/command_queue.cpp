/*
 * Appends playback requests to a capped list kept as encoded bytes under one key of the shared
 * defaults suite. Enqueueing runs as a transaction that decodes the stored value, changes the list
 * and encodes it again. The plain load and save each do one half with no lock held between them,
 * so a read-then-write change belongs in a transaction, not in that pair. The enqueue returns
 * nothing to its caller; a write that fails is recorded as a fault instead.
 */
#include "shared/command_queue.h"

#include <variant>

#include "platform/system/build_identifiers.h"
#include "platform/system/clock.h"
#include "platform/system/uuid.h"
#include "shared/shared_store.h"
#include "shared/store_write_faults.h"

namespace orvel {
namespace {

// Bytes that do not decode count as an empty list, so the next enqueue replaces them and is not
// blocked by them.
std::vector<OrvelWidgetCommandRequest> decodedOrEmpty(const platform::Bytes& data) {
    return decodePendingCommands(data).value_or(std::vector<OrvelWidgetCommandRequest>{});
}

}  // namespace

std::vector<OrvelWidgetCommandRequest> loadPendingCommands(const platform::DefaultsSuite& suite) {
    std::optional<platform::Bytes> data = suite.dataForKey(pendingCommandsDefaultsKey);
    if (!data) return {};
    return decodedOrEmpty(*data);
}

void savePendingCommands(const std::vector<OrvelWidgetCommandRequest>& list, platform::DefaultsSuite& suite) {
    std::optional<platform::Bytes> bytes = encodePendingCommands(list);
    // A list that cannot be encoded leaves the stored one as it was.
    if (!bytes) return;
    suite.setObject(pendingCommandsDefaultsKey, *bytes);
    suite.synchronize();
}

void enqueueWidgetCommand(OrvelWidgetPlaybackCommand command, std::optional<std::int64_t> argument) {
    platform::DefaultsSuite suite = sharedDefaults();
    if (suite.name() != platform::appGroupIdentifier) {
        // Stored all the same, but where the host application never looks.
        recordSharedStoreWriteFault({SharedStoreItem::pendingCommands, SharedStoreWriteFailure::fallbackSuite,
                                     platform::DefaultsSuite::fileForSuite(platform::appGroupIdentifier).string()});
    }
    OrvelWidgetCommandRequest request{platform::makeRandomUUIDString(), command, platform::now(), argument};
    // Read, append, cap and write under one write lock: neither another widget process nor a host
    // draining in its own transaction can slip a write in between and have it overwritten.
    bool stored = suite.modifyAtomically(pendingCommandsDefaultsKey, [&](std::optional<platform::DefaultsValue> stored) {
        std::vector<OrvelWidgetCommandRequest> list;
        if (stored) {
            // A stored value of another type is treated like a missing one: the list starts empty.
            if (const platform::Bytes* data = std::get_if<platform::Bytes>(&*stored)) list = decodedOrEmpty(*data);
        }
        list.push_back(request);
        // Drops from the front, where the oldest are: 20 stored requests and the new one make 21,
        // so one is erased.
        if (list.size() > pendingCommandsCap) {
            list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - pendingCommandsCap));
        }
        std::optional<platform::Bytes> bytes = encodePendingCommands(list);
        if (!bytes) return stored;  // written back unchanged
        return std::optional<platform::DefaultsValue>(std::move(*bytes));
    });
    // Here `stored` is the transaction's result again, not the lambda's parameter of the same
    // name.
    if (!stored) {
        recordSharedStoreWriteFault({SharedStoreItem::pendingCommands,
                                     sharedStoreWriteFailure(suite.lastWriteFailure().value_or(platform::WriteFailure::storageError)),
                                     suite.file().string()});
    }
    suite.synchronize();
}

}  // namespace orvel
