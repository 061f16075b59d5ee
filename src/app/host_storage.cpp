/*
 * Keeps two copies of the playback snapshot and of the heartbeat, one in a file of the app-group
 * container and one in the shared defaults suite, and drains the widget's command list from that
 * suite. Each write opens the container and the suite anew and attempts both copies, even when the
 * first one fails. The container is created on demand, so no setup call has to come first.
 */
#include "app/host_storage.h"

#include "platform/container/shared_container.h"
#include "platform/defaults/defaults_suite.h"
#include "platform/system/build_identifiers.h"
#include "platform/system/xdg_folders.h"
#include "shared/shared_store.h"

namespace orvel::app {
namespace {

std::optional<platform::DefaultsSuite> openSharedSuite() {
    return platform::DefaultsSuite::open(platform::appGroupIdentifier);
}

}  // namespace

std::optional<std::filesystem::path> ensureHostContainer() {
    if (auto existing = platform::containerURLForSecurityApplicationGroupIdentifier(platform::appGroupIdentifier)) {
        return existing;
    }
    // Creation happens under the data home, and the lookup is then repeated, so callers get the
    // path the platform reports and not the one built here.
    std::optional<std::filesystem::path> dataHome = platform::dataHome();
    if (!dataHome) return std::nullopt;
    std::filesystem::path folder = *dataHome / std::string(platform::appGroupIdentifier);
    if (!platform::createPrivateFolders(folder)) return std::nullopt;
    return platform::containerURLForSecurityApplicationGroupIdentifier(platform::appGroupIdentifier);
}

bool writeHostSnapshot(const PlaybackSnapshot& snapshot) {
    std::optional<Bytes> json = encodePlaybackSnapshot(snapshot);
    // A snapshot that does not encode leaves both stored copies as they were.
    if (!json) return false;
    bool written = false;
    if (auto container = ensureHostContainer()) {
        written = platform::writeFileAtomically(*container / std::string(snapshotFileName), *json);
    }
    if (auto suite = openSharedSuite()) {
        // setObject stands left of && so that it runs even when the file write failed; swapped, a
        // failed file would also leave the defaults value stale.
        written = suite->setObject(snapshotDefaultsKey, *json) && written;
    } else {
        written = false;
    }
    return written;
}

bool writeHostHeartbeatAt(Date moment) {
    bool written = false;
    if (auto container = ensureHostContainer()) {
        written = platform::writeFileAtomically(*container / std::string(heartbeatFileName),
                                                platform::bytesFromText(formatHeartbeatText(moment.secondsSince1970)));
    }
    if (auto suite = openSharedSuite()) {
        written = suite->setObject(heartbeatDefaultsKey, moment) && written;
    } else {
        written = false;
    }
    return written;
}

std::vector<OrvelWidgetCommandRequest> takePendingCommands() {
    std::vector<OrvelWidgetCommandRequest> taken;
    std::optional<platform::DefaultsSuite> suite = openSharedSuite();
    if (!suite) return taken;
    // A plain read first: an empty list costs no write, so the widget's watch on the suite's
    // files is not woken four times a second.
    if (!suite->objectForKey(pendingCommandsDefaultsKey)) return taken;
    suite->modifyAtomically(pendingCommandsDefaultsKey,
                            [&](std::optional<platform::DefaultsValue> stored) -> std::optional<platform::DefaultsValue> {
                                // The list may have changed since the plain read, so only the
                                // value handed to this callback counts. Clearing first keeps
                                // requests from piling up if the callback runs again.
                                taken.clear();
                                if (!stored) return std::nullopt;
                                if (const Bytes* data = std::get_if<Bytes>(&*stored)) {
                                    if (auto list = decodePendingCommands(*data)) taken = std::move(*list);
                                }
                                return std::nullopt;
                            });
    return taken;
}

}  // namespace orvel::app
