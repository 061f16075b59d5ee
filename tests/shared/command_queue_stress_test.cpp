// Several widget processes enqueue while a host process drains in its own transactions.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "platform/defaults/defaults_suite.h"
#include "platform/system/build_identifiers.h"
#include "shared/command_queue.h"
#include "shared/host_application.h"
#include "shared/shared_store.h"
#include "support/xdg_home.h"

namespace orvel {
namespace {

constexpr int producerCount = 8;
constexpr int requestsPerProducer = 200;
constexpr std::int64_t argumentOf(int producer, int sequence) { return producer * 1'000'000LL + sequence; }

bool stillPending(std::int64_t argument) {
    for (const OrvelWidgetCommandRequest& request : loadPendingCommands(sharedDefaults())) {
        if (request.argument == argument) return true;
    }
    return false;
}

// A widget process: one button press after another. A person cannot press faster than the
// widget is redrawn, and the host drains between redraws, so each producer waits (reading only)
// until its last request has left the list. At most one request per producer is then pending,
// eight in all, so the cap of 20 never drops one: a request that goes missing was lost by a write
// that overwrote another, which is what the one-transaction enqueue has to prevent.
[[noreturn]] void runProducer(int producer) {
    for (int sequence = 0; sequence < requestsPerProducer; ++sequence) {
        const std::int64_t argument = argumentOf(producer, sequence);
        enqueueWidgetCommand(OrvelWidgetPlaybackCommand::skipToQueueItem, argument);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (stillPending(argument)) {
            if (std::chrono::steady_clock::now() > deadline) ::_exit(3);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    ::_exit(0);
}

TEST(CommandQueueStress, EveryRequestOfEightProcessesReachesTheDrainerExactlyOnce) {
    testing::TemporaryXdgHome home(testing::TemporaryXdgHome::Container::create);
    // The host has set the suite up before any widget runs, as it does by writing its settings;
    // eight processes creating a new suite file at the same moment is not what is tested here.
    ASSERT_TRUE(host::writeWidgetAppearance(OrvelWidgetAppearance::artworkFirst));
    std::vector<pid_t> producers;
    for (int producer = 0; producer < producerCount; ++producer) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) runProducer(producer);
        producers.push_back(child);
    }

    // This process is the host: it drains continuously, each time in a transaction of its own.
    std::map<std::int64_t, int> received;
    std::vector<std::vector<std::int64_t>> orderPerProducer(producerCount);
    std::size_t largestTake = 0;
    int failedTransactions = 0;
    std::vector<int> exitStatuses;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    std::size_t running = producers.size();
    while (std::chrono::steady_clock::now() < deadline) {
        std::optional<std::vector<OrvelWidgetCommandRequest>> taken = host::takePendingCommands();
        if (!taken) {
            ++failedTransactions;
            continue;
        }
        largestTake = std::max(largestTake, taken->size());
        for (const OrvelWidgetCommandRequest& request : *taken) {
            ASSERT_TRUE(request.argument);
            ++received[*request.argument];
            orderPerProducer.at(static_cast<std::size_t>(*request.argument / 1'000'000)).push_back(*request.argument);
        }
        if (running == 0) {
            if (taken->empty()) break;  // every producer has ended and the list is empty
            continue;
        }
        int status = 0;
        while (const pid_t ended = ::waitpid(-1, &status, WNOHANG)) {
            if (ended < 0) break;
            exitStatuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            --running;
        }
        if (taken->empty()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    for (std::size_t left = running; left > 0; --left) {
        int status = 0;
        ::waitpid(-1, &status, 0);
        ADD_FAILURE() << "a producer was still running at the deadline";
    }

    EXPECT_EQ(exitStatuses, std::vector<int>(producerCount, 0)) << "3: a request stayed pending for a minute";
    EXPECT_EQ(received.size(), static_cast<std::size_t>(producerCount * requestsPerProducer));
    std::vector<std::int64_t> drainedMoreThanOnce;
    for (const auto& [argument, count] : received) {
        if (count != 1) drainedMoreThanOnce.push_back(argument);
    }
    EXPECT_EQ(drainedMoreThanOnce.size(), 0u) << "the first of them: request " << (drainedMoreThanOnce.empty() ? 0 : drainedMoreThanOnce.front());
    for (int producer = 0; producer < producerCount; ++producer) {
        std::vector<std::int64_t> expected;
        for (int sequence = 0; sequence < requestsPerProducer; ++sequence) expected.push_back(argumentOf(producer, sequence));
        EXPECT_EQ(orderPerProducer[static_cast<std::size_t>(producer)], expected) << "producer " << producer;
    }
    EXPECT_FALSE(std::filesystem::exists(platform::DefaultsSuite::fileForSuite(platform::extensionBundleIdentifier)))
        << "some requests went to the fallback suite";
    EXPECT_LE(largestTake, static_cast<std::size_t>(producerCount)) << "the cap never came into play";
    RecordProperty("failedDrainTransactions", failedTransactions);
}

}  // namespace
}  // namespace orvel
