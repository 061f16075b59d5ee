/*
 * Tells the current time, from the system clock or from a replacement function held through one
 * atomic pointer. now() loads the pointer on each call; a guard installs a heap copy of its
 * function and deletes it at its end.
 */
#include "platform/system/clock.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace orvel::platform {
namespace {

std::atomic<std::function<Date()>*> replacementClock{nullptr};

}  // namespace

Date now() {
    // Acquire pairs with the release in the guard's exchange, so the function is seen fully built.
    if (auto* clock = replacementClock.load(std::memory_order_acquire)) return (*clock)();
    // Shifted to 2001 in the clock's own whole ticks, so the one rounding is the final one.
    constexpr auto referenceDate = std::chrono::sys_days{std::chrono::year{2001} / 1 / 1};
    static_assert(referenceDate.time_since_epoch() == std::chrono::seconds(static_cast<long>(Date::referenceDateOffset)));
    auto sinceReferenceDate = std::chrono::system_clock::now() - referenceDate;
    return Date::fromSecondsSinceReferenceDate(std::chrono::duration<double>(sinceReferenceDate).count());
}

ScopedClockOverride::ScopedClockOverride(std::function<Date()> clock) {
    // An earlier replacement is deleted, not kept, so the end of any guard brings back the system
    // clock.
    delete replacementClock.exchange(new std::function<Date()>(std::move(clock)), std::memory_order_acq_rel);
}

ScopedClockOverride::~ScopedClockOverride() {
    delete replacementClock.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace orvel::platform
