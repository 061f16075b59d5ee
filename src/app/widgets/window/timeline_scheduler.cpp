#include "app/widgets/window/timeline_scheduler.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "app/widgets/window/one_shot_timeout.h"
#include "platform/container/shared_container.h"
#include "platform/dispatch/main_thread.h"
#include "platform/system/clock.h"
#include "shared/shared_store.h"
#include "widget/now_playing_provider.h"

namespace orvel::app {
namespace {

using Clock = std::chrono::steady_clock;

// A request at the heartbeat's last moment must find it run out, not a hair short of it.
constexpr double expiryMarginSeconds = 0.05;
constexpr auto minimumRequestSpacing = std::chrono::milliseconds(100);

// What a stat tells of a store file: a write or a replacement changes it.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity identityOf(const std::filesystem::path& file) {
    struct stat status {};
    if (stat(file.c_str(), &status) != 0) return {};
    return {true, status.st_dev, status.st_ino, status.st_size,
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

// In the order of sharedStoreFiles: the snapshot and heartbeat files (when there is a container
// folder to hold them), then the suite's database and its write-ahead log.
struct StoreFiles {
    std::optional<std::filesystem::path> snapshot;
    std::optional<std::filesystem::path> heartbeat;
    std::vector<std::filesystem::path> defaults;
};

StoreFiles storeFiles() {
    std::vector<std::filesystem::path> files = sharedStoreFiles();
    StoreFiles split;
    if (files.size() == 4) {
        split.snapshot = files[0];
        split.heartbeat = files[1];
        split.defaults.assign(files.begin() + 2, files.end());
    } else {
        split.defaults = files;
    }
    return split;
}

struct StoreIdentity {
    FileIdentity snapshot;
    FileIdentity heartbeat;
    std::vector<FileIdentity> defaults;
    friend bool operator==(const StoreIdentity&, const StoreIdentity&) = default;
};

StoreIdentity identityOf(const StoreFiles& files) {
    StoreIdentity identity;
    if (files.snapshot) identity.snapshot = identityOf(*files.snapshot);
    if (files.heartbeat) identity.heartbeat = identityOf(*files.heartbeat);
    for (const std::filesystem::path& file : files.defaults) identity.defaults.push_back(identityOf(file));
    return identity;
}

std::optional<Date> heartbeatInFile(const std::filesystem::path& file) {
    std::optional<platform::Bytes> bytes = platform::readWholeFile(file);
    if (!bytes) return std::nullopt;
    std::optional<double> seconds = parseHeartbeatText(platform::asText(*bytes));
    if (!seconds) return std::nullopt;
    return Date::fromSecondsSince1970(*seconds);
}

}  // namespace

struct TimelineScheduler::State {
    // The main thread's.
    std::function<void(const OrvelNowPlayingEntry&)> show;
    std::optional<OrvelNowPlayingEntry> entry;
    std::optional<Date> reloadAfter;
    std::optional<Date> heartbeatExpiry;
    OneShotTimeout next;

    // Shared with the worker.
    std::mutex mutex;
    std::condition_variable wake;
    bool requestWanted = false;
    bool lookWanted = false;
    bool stopping = false;
    std::atomic<std::uint64_t> requests{0};
    std::atomic<double> lastRequestMs{0};

    // The worker's: what the last request saw, and the parts of its entry a look compares.
    struct Built {
        bool isHostActive = false;
        OrvelWidgetAppearance appearance{};
        OrvelWidgetClickAction clickAction{};
    };
    StoreFiles files;
    std::optional<StoreIdentity> seen;
    std::optional<Built> built;
    std::thread worker;

    void requestNow() {
        {
            std::lock_guard lock(mutex);
            requestWanted = true;
        }
        wake.notify_one();
    }

    // Main thread: the next request at the reload date, or sooner when the heartbeat runs out.
    void arm(const std::weak_ptr<State>& self) {
        std::optional<Date> due = reloadAfter;
        if (heartbeatExpiry && (!due || *heartbeatExpiry < *due)) due = *heartbeatExpiry;
        next.cancel();
        if (!due) return;
        double seconds = std::clamp(due->secondsSince(platform::now()), 0.0, 24.0 * 3600);
        next.start(std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000)), [self] {
            if (auto state = self.lock()) state->requestNow();
        });
    }

    void expireWith(std::optional<Date> heartbeat) {
        heartbeatExpiry.reset();
        if (!entry || !entry->isHostActive || !heartbeat) return;
        Date expiry = heartbeat->addingSeconds(hostLivenessWindowSeconds + expiryMarginSeconds);
        if (expiry > platform::now()) heartbeatExpiry = expiry;
    }

    // Worker: a timeline request, delivered to the main thread.
    void request(const std::weak_ptr<State>& self) {
        // Looked at before the reads, so that a change after it is seen by the next look.
        seen = identityOf(files);
        requests.fetch_add(1);
        auto started = Clock::now();
        // The stale-process check runs inside and may end the process here.
        platform::Timeline<OrvelNowPlayingEntry> timeline = OrvelNowPlayingProvider{}.getTimeline(platform::WidgetFamily::systemMedium);
        lastRequestMs.store(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        std::optional<Date> heartbeat = readHostHeartbeat();
        std::optional<OrvelNowPlayingEntry> entry;
        built.reset();
        if (!timeline.entries.empty()) {
            entry = std::move(timeline.entries.front());
            built = Built{entry->isHostActive, entry->appearance, entry->clickAction};
        }
        platform::runOnMainThread([self, entry = std::move(entry), reloadAfter = timeline.reloadAfter, heartbeat]() mutable {
            auto state = self.lock();
            if (!state) return;
            state->reloadAfter = reloadAfter;
            if (entry) {
                state->entry = std::move(entry);
                state->show(*state->entry);
            }
            state->expireWith(heartbeat);
            state->arm(self);
        });
    }

    // Worker: whether what changed in the store can change the entry. A new heartbeat that keeps
    // a host shown active active costs a stat and a small read; it moves the expiry along.
    bool lookAtStore(const std::weak_ptr<State>& self) {
        if (!seen || !built) return true;
        StoreIdentity now = identityOf(files);
        if (now == *seen) return false;
        if (!built->isHostActive || !now.snapshot.exists || now.snapshot != seen->snapshot || !files.heartbeat ||
            now.heartbeat == seen->heartbeat) {
            return true;
        }
        std::optional<Date> heartbeat = heartbeatInFile(*files.heartbeat);
        if (!heartbeat || platform::now().secondsSince(*heartbeat) >= hostLivenessWindowSeconds) return true;
        // The suite changed too (the host writes the heartbeat there as well): what else it holds
        // for the entry must be as it was.
        if (now.defaults != seen->defaults &&
            (loadWidgetAppearance() != built->appearance || loadWidgetClickAction() != built->clickAction)) {
            return true;
        }
        seen = now;
        platform::runOnMainThread([self, heartbeat] {
            auto state = self.lock();
            if (!state) return;
            state->expireWith(heartbeat);
            state->arm(self);
        });
        return false;
    }

    void run(const std::weak_ptr<State>& self) {
        std::optional<Clock::time_point> lastStart;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return requestWanted || lookWanted || stopping; });
            if (stopping) return;
            bool wanted = requestWanted;
            requestWanted = false;
            lookWanted = false;
            lock.unlock();
            bool needed = wanted || lookAtStore(self);
            lock.lock();
            if (!needed) continue;
            // Back-to-back requests are spaced out, so that a flood of reload calls costs a few.
            if (lastStart && wake.wait_until(lock, *lastStart + minimumRequestSpacing, [&] { return stopping; })) return;
            // This request covers whatever was asked for meanwhile.
            requestWanted = false;
            lookWanted = false;
            lastStart = Clock::now();
            lock.unlock();
            request(self);
            lock.lock();
        }
    }
};

TimelineScheduler::TimelineScheduler(std::function<void(const OrvelNowPlayingEntry&)> show)
    : state_(std::make_shared<State>()) {
    state_->show = std::move(show);
    state_->files = storeFiles();
    std::weak_ptr<State> self = state_;
    state_->worker = std::thread([state = state_.get(), self] { state->run(self); });
}

TimelineScheduler::~TimelineScheduler() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_one();
    state_->worker.join();
}

void TimelineScheduler::requestNow() { state_->requestNow(); }

void TimelineScheduler::storeChanged() {
    {
        std::lock_guard lock(state_->mutex);
        state_->lookWanted = true;
    }
    state_->wake.notify_one();
}

const std::optional<OrvelNowPlayingEntry>& TimelineScheduler::entry() const { return state_->entry; }

TimelineStatistics TimelineScheduler::statistics() const {
    return {state_->requests.load(), state_->lastRequestMs.load()};
}

}  // namespace orvel::app
