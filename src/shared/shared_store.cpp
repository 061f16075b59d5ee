#include "shared/shared_store.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "platform/bus/running_applications.h"
#include "platform/container/shared_container.h"
#include "platform/system/atomic_file.h"
#include "platform/log/logger.h"
#include "platform/system/build_identifiers.h"
#include "platform/system/clock.h"
#include "platform/system/xdg_folders.h"
#include "shared/store_write_faults.h"

namespace orvel {
namespace {

const platform::Logger& hostActivityLogger() {
    static const platform::Logger logger{std::string(platform::hostBundleIdentifier), "host-activity"};
    return logger;
}

SharedStoreWriteFault suiteWriteFault(SharedStoreItem item, const platform::DefaultsSuite& suite) {
    platform::WriteFailure failure = suite.lastWriteFailure().value_or(platform::WriteFailure::storageError);
    return {item, sharedStoreWriteFailure(failure), suite.file().string()};
}

// What a failed writeFileAtomically left in errno.
SharedStoreWriteFault fileWriteFault(SharedStoreItem item, const std::filesystem::path& file) {
    return {item, sharedStoreWriteFailure(platform::writeFailureFromErrno(errno)), file.string()};
}

std::optional<std::filesystem::path> containerFile(std::string_view name) {
    std::optional<std::filesystem::path> container = sharedContainerURL();
    if (!container) return std::nullopt;
    return *container / std::string(name);
}

// Where a reader finds a container file. The container is not looked at first: a file inside
// one that is missing, or is no folder, does not read either, and the look was a system call of
// every read.
std::optional<std::filesystem::path> containerFileToRead(std::string_view name) {
    if (!platform::isSafeFolderName(platform::appGroupIdentifier)) return std::nullopt;
    std::optional<std::filesystem::path> home = platform::dataHome();
    if (!home) return std::nullopt;
    return std::filesystem::path(platform::joinedPathText(*home, {platform::appGroupIdentifier, name}));
}

// A writer killed between its temporary file and the rename leaves the temporary file behind;
// the next write of the same file clears such leftovers away.
bool writeContainerFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    platform::removeLeftoverTemporaryFiles(file);
    return platform::writeFileAtomically(file, bytes);
}

// The age as the log's %ld: truncated toward zero. An age beyond the 64-bit range (a heartbeat
// written as "inf", or absurdly far away) saturates at the nearer end of the range, and a
// not-a-number age logs as the smallest value, the bit pattern x86 gives for such a conversion.
std::int64_t loggedAgeSeconds(double age) {
    constexpr double limit = 9223372036854775808.0;  // 2^63, exactly representable
    if (std::isnan(age)) return std::numeric_limits<std::int64_t>::min();
    if (age >= limit) return std::numeric_limits<std::int64_t>::max();
    if (age < -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(age);
}

}  // namespace

platform::DefaultsSuite sharedDefaults() {
    if (auto suite = platform::DefaultsSuite::open(platform::appGroupIdentifier)) return std::move(*suite);
    return platform::DefaultsSuite::standard();
}

std::optional<std::filesystem::path> sharedContainerURL() {
    return platform::containerURLForSecurityApplicationGroupIdentifier(platform::appGroupIdentifier);
}

std::vector<std::filesystem::path> sharedStoreFiles() {
    std::vector<std::filesystem::path> files;
    if (std::optional<std::filesystem::path> dataHome = platform::dataHome()) {
        std::filesystem::path container = *dataHome / std::string(platform::appGroupIdentifier);
        files.push_back(container / std::string(snapshotFileName));
        files.push_back(container / std::string(heartbeatFileName));
    }
    for (std::filesystem::path& file : sharedDefaultsFiles()) files.push_back(std::move(file));
    return files;
}

std::vector<std::filesystem::path> sharedDefaultsFiles() {
    std::filesystem::path database = platform::DefaultsSuite::fileForSuite(platform::appGroupIdentifier);
    return {database, database.string() + "-wal"};
}

std::optional<PlaybackSnapshot> loadPlaybackSnapshot() {
    // The file wins whenever it decodes, even when the defaults copy is newer.
    if (auto file = containerFileToRead(snapshotFileName)) {
        if (auto bytes = platform::readWholeFile(*file)) {
            if (auto snapshot = decodePlaybackSnapshot(*bytes)) return snapshot;
        }
    }
    std::optional<Bytes> data = sharedDefaults().dataForKey(snapshotDefaultsKey);
    if (!data) return std::nullopt;
    return decodePlaybackSnapshot(*data);
}

void savePlaybackSnapshot(const PlaybackSnapshot& snapshot) {
    std::optional<Bytes> bytes = encodePlaybackSnapshot(snapshot);
    if (!bytes) return;
    if (auto file = containerFile(snapshotFileName)) {
        if (!writeContainerFile(*file, *bytes)) {
            // The loader prefers the file, so a defaults copy written alone would not show now and
            // would surface later, stale, once the file is gone: both copies keep the old snapshot.
            recordSharedStoreWriteFault(fileWriteFault(SharedStoreItem::playbackSnapshot, *file));
            return;
        }
    }
    platform::DefaultsSuite suite = sharedDefaults();
    if (!suite.setObject(snapshotDefaultsKey, *bytes)) {
        recordSharedStoreWriteFault(suiteWriteFault(SharedStoreItem::playbackSnapshot, suite));
    }
}

OrvelWidgetAppearance loadWidgetAppearance() {
    const std::string text = sharedDefaults().stringForKey(appearanceDefaultsKey).value_or("");
    return text == "neutralDark" ? OrvelWidgetAppearance::neutralDark : OrvelWidgetAppearance::artworkFirst;
}

OrvelWidgetClickAction loadWidgetClickAction() {
    const std::string text = sharedDefaults().stringForKey(clickActionDefaultsKey).value_or("");
    if (text == "doNothing") return OrvelWidgetClickAction::doNothing;
    if (text == "openPlayer") return OrvelWidgetClickAction::openPlayer;
    return OrvelWidgetClickAction::openOrvel;
}

std::optional<std::filesystem::path> heartbeatFileURL() { return containerFile(heartbeatFileName); }

std::optional<Date> readHostHeartbeat() {
    std::optional<Date> latest;
    if (auto file = containerFileToRead(heartbeatFileName)) {
        if (auto bytes = platform::readWholeFile(*file)) {
            if (auto seconds = parseHeartbeatText(platform::asText(*bytes))) latest = Date::fromSecondsSince1970(*seconds);
        }
    }
    if (auto stored = sharedDefaults().objectForKey(heartbeatDefaultsKey)) {
        if (const Date* date = std::get_if<Date>(&*stored)) {
            if (!latest || *date > *latest) latest = *date;
        }
    }
    return latest;
}

void writeHostHeartbeat() {
    std::vector<SharedStoreWriteFault> faults;
    platform::DefaultsSuite suite = sharedDefaults();
    bool stored = suite.setObject(heartbeatDefaultsKey, platform::now());
    if (!stored) faults.push_back(suiteWriteFault(SharedStoreItem::hostHeartbeat, suite));
    sharedDefaults().synchronize();
    if (auto file = heartbeatFileURL()) {
        const std::string text = formatHeartbeatText(platform::now().secondsSince1970());
        if (writeContainerFile(*file, platform::bytesFromText(text))) stored = true;
        else faults.push_back(fileWriteFault(SharedStoreItem::hostHeartbeat, *file));
    }
    // The reader takes either candidate: one of the two stored is a heartbeat recorded.
    if (stored) return;
    for (SharedStoreWriteFault& fault : faults) recordSharedStoreWriteFault(std::move(fault));
}

platform::RunningQuestion askIsHostApplicationRunning() {
    return platform::askIsApplicationRunning(platform::hostBundleIdentifier);
}

bool isHostApplicationActive() { return isHostApplicationActive(askIsHostApplicationRunning()); }

bool isHostApplicationActive(platform::RunningQuestion runningQuestion) {
    const std::optional<Date> heartbeat = readHostHeartbeat();
    const bool running = platform::isApplicationRunning(std::move(runningQuestion));
    bool active = running;
    if (!running && heartbeat) active = platform::now().secondsSince(*heartbeat) < hostLivenessWindowSeconds;
    const std::int64_t age = heartbeat ? loggedAgeSeconds(platform::now().secondsSince(*heartbeat)) : -1;
    hostActivityLogger().info(std::string("hostActive=")
                                  .append(platform::formatBool(active))
                                  .append(" running=")
                                  .append(platform::formatBool(running))
                                  .append(" heartbeatAgeSeconds=")
                                  .append(std::to_string(age)));
    return active;
}

}  // namespace orvel
