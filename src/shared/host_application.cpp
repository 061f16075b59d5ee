/*
 * Writes the host's state where the widget reads it, and takes the widget's requests back out. The
 * snapshot and the heartbeat go to two places, a file in the shared container and a value in the
 * defaults suite, and the second write is attempted even when the first fails. Requests travel the
 * other way: a look without the write lock, then a transaction that decodes the list, hands it
 * over and stores what is left.
 */
#include "shared/host_application.h"

#include <algorithm>
#include <string>
#include <variant>

#include "platform/system/atomic_file.h"
#include "platform/system/build_identifiers.h"
#include "platform/system/clock.h"
#include "platform/system/xdg_folders.h"
#include "shared/shared_store.h"

namespace orvel::host {
namespace {

// Creates the container on the way, so the first write on a new home needs no setup. False means
// no container or a failed write.
bool writeContainerFile(std::string_view name, std::span<const std::uint8_t> bytes) {
    std::optional<std::filesystem::path> container = createSharedContainer();
    if (!container) return false;
    const std::filesystem::path file = *container / std::string(name);
    platform::removeLeftoverTemporaryFiles(file);  // of a writer killed before its rename
    return platform::writeFileAtomically(file, bytes);
}

// A missing value, one that is not bytes and bytes that do not decode all give an empty list,
// which the transaction below answers by returning the value unchanged.
std::vector<OrvelWidgetCommandRequest> decodedList(const std::optional<platform::DefaultsValue>& stored) {
    if (!stored) return {};
    const platform::Bytes* data = std::get_if<platform::Bytes>(&*stored);
    if (!data) return {};
    return decodePendingCommands(*data).value_or(std::vector<OrvelWidgetCommandRequest>{});
}

}  // namespace

std::optional<std::filesystem::path> createSharedContainer() {
    if (auto existing = sharedContainerURL()) return existing;
    std::optional<std::filesystem::path> home = platform::dataHome();
    if (!home || !platform::isSafeFolderName(platform::appGroupIdentifier)) return std::nullopt;
    if (!platform::createPrivateFolders(*home / std::string(platform::appGroupIdentifier))) return std::nullopt;
    // Looks the container up again and does not return the path just made, so the caller gets a
    // folder only if the usual lookup finds it too.
    return sharedContainerURL();
}

bool writePlaybackSnapshot(const PlaybackSnapshot& snapshot) {
    std::optional<Bytes> bytes = encodePlaybackSnapshot(snapshot);
    if (!bytes) return false;
    // The file first: the widget prefers it, and it is the copy a reader sees first either way.
    const bool fileWritten = writeContainerFile(snapshotFileName, *bytes);
    const bool defaultsWritten = sharedDefaults().setObject(snapshotDefaultsKey, *bytes);
    return fileWritten && defaultsWritten;
}

bool writeHeartbeat(platform::Date moment) {
    const bool defaultsWritten = sharedDefaults().setObject(heartbeatDefaultsKey, moment);
    const std::string text = formatHeartbeatText(moment.secondsSince1970());
    const bool fileWritten = writeContainerFile(heartbeatFileName, platform::bytesFromText(text));
    return defaultsWritten && fileWritten;
}

bool writeHeartbeat() { return writeHeartbeat(platform::now()); }

bool writeWidgetAppearance(OrvelWidgetAppearance appearance) {
    return sharedDefaults().setObject(appearanceDefaultsKey, std::string(platform::rawValue(appearance)));
}

bool writeWidgetClickAction(OrvelWidgetClickAction clickAction) {
    return sharedDefaults().setObject(clickActionDefaultsKey, std::string(platform::rawValue(clickAction)));
}

std::optional<std::size_t> processPendingCommands(
    const std::function<std::size_t(std::span<const OrvelWidgetCommandRequest>)>& carryOut) {
    platform::DefaultsSuite suite = sharedDefaults();
    // Most polls find nothing: look without taking the write lock first. A request enqueued
    // after this look is found by the next poll.
    if (loadPendingCommands(suite).empty()) return std::size_t{0};
    // Set inside the transaction and read after it; stays 0 when another host emptied the list
    // between the look above and the lock.
    std::size_t handled = 0;
    const bool completed =
        suite.modifyAtomically(pendingCommandsDefaultsKey, [&](std::optional<platform::DefaultsValue> stored) {
            std::vector<OrvelWidgetCommandRequest> list = decodedList(stored);
            if (list.empty()) return stored;  // nothing to take; an undecodable value stays as it is
            // The callback's count is capped at the list's size, since erasing past the end would
            // be undefined. Of three requests, a result of 2 leaves the third stored; a result of
            // 5 counts as 3.
            handled = std::min(carryOut(list), list.size());
            list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(handled));
            std::optional<platform::Bytes> remaining = encodePendingCommands(list);
            // The stored list stays whole, so the count goes back to 0 although `carryOut` has
            // already run.
            if (!remaining) {
                handled = 0;
                return stored;
            }
            return std::optional<platform::DefaultsValue>(std::move(*remaining));
        });
    // `handled` may be above 0 by now, but nothing was written back, so the count must not be
    // reported.
    if (!completed) return std::nullopt;
    return handled;
}

std::optional<std::vector<OrvelWidgetCommandRequest>> takePendingCommands() {
    std::vector<OrvelWidgetCommandRequest> taken;
    std::optional<std::size_t> handled = processPendingCommands([&](std::span<const OrvelWidgetCommandRequest> list) {
        // The span points into a list that ends with the transaction, so the requests are copied
        // out.
        taken.assign(list.begin(), list.end());
        return list.size();
    });
    if (!handled) return std::nullopt;
    // Normally changes nothing. When the shortened list could not be encoded the count is 0, and
    // this drops the copies of requests that are still stored, so that they are not taken twice.
    taken.resize(*handled);
    return taken;
}

}  // namespace orvel::host
