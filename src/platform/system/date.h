#pragma once
#include <compare>

namespace orvel::platform {

// A moment in time, held as seconds since 1970-01-01 00:00:00 UTC.
// JSON shared with the host counts from 2001-01-01 instead; convert only at that edge.
struct Date {
    double secondsSince1970 = 0;

    static constexpr double referenceDateOffset = 978307200.0;  // 2001-01-01 minus 1970-01-01

    static constexpr Date fromSecondsSince1970(double seconds) { return Date{seconds}; }
    static constexpr Date fromSecondsSinceReferenceDate(double seconds) { return Date{seconds + referenceDateOffset}; }
    constexpr double secondsSinceReferenceDate() const { return secondsSince1970 - referenceDateOffset; }

    constexpr Date addingSeconds(double seconds) const { return Date{secondsSince1970 + seconds}; }
    // this − other, in seconds.
    constexpr double secondsSince(Date other) const { return secondsSince1970 - other.secondsSince1970; }

    friend constexpr bool operator==(Date, Date) = default;
    friend constexpr auto operator<=>(Date, Date) = default;
};

}  // namespace orvel::platform
