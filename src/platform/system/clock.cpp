#include "platform/system/clock.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace orvel::platform {
namespace {

std::atomic<std::function<Date()>*> replacementClock{nullptr};

}  // namespace

Date now() {
    if (auto* clock = replacementClock.load(std::memory_order_acquire)) return (*clock)();
    auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return Date::fromSecondsSince1970(std::chrono::duration<double>(sinceEpoch).count());
}

ScopedClockOverride::ScopedClockOverride(std::function<Date()> clock) {
    delete replacementClock.exchange(new std::function<Date()>(std::move(clock)), std::memory_order_acq_rel);
}

ScopedClockOverride::~ScopedClockOverride() {
    delete replacementClock.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace orvel::platform
