#pragma once
#include <compare>

namespace orvel::platform {

// A moment in time, held as the platform holds it: a double of seconds since the reference date
// 2001-01-01 00:00:00 UTC, the very number the host's JSON carries, so a date read from JSON is
// written back to the last bit. Seconds since 1970 are worked out only at the edges that count
// from there (the clock, the heartbeat file, the defaults suite's date values); that shift rounds.
// Built only through the named constructors, so that no caller can mistake the epoch.
class Date {
public:
    static constexpr double referenceDateOffset = 978307200.0;  // 2001-01-01 minus 1970-01-01

    constexpr Date() = default;  // the reference date itself

    static constexpr Date fromSecondsSinceReferenceDate(double seconds) { return Date(seconds); }
    static constexpr Date fromSecondsSince1970(double seconds) { return Date(seconds - referenceDateOffset); }
    constexpr double secondsSinceReferenceDate() const { return secondsSinceReferenceDate_; }
    constexpr double secondsSince1970() const { return secondsSinceReferenceDate_ + referenceDateOffset; }

    constexpr Date addingSeconds(double seconds) const { return Date(secondsSinceReferenceDate_ + seconds); }
    // this − other, in seconds.
    constexpr double secondsSince(Date other) const {
        return secondsSinceReferenceDate_ - other.secondsSinceReferenceDate_;
    }

    friend constexpr bool operator==(Date, Date) = default;
    friend constexpr auto operator<=>(Date, Date) = default;

private:
    constexpr explicit Date(double secondsSinceReferenceDate) : secondsSinceReferenceDate_(secondsSinceReferenceDate) {}

    double secondsSinceReferenceDate_ = 0;
};

}  // namespace orvel::platform
