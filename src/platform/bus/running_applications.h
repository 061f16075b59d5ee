#pragma once
#include <memory>
#include <string_view>

namespace orvel::platform {

// True while some process owns the session-bus name equal to the application identifier, as
// a GApplication does with its id. No session bus, a bus that has not answered within about a
// second (connecting included), or any error: false.
bool isApplicationRunning(std::string_view bundleIdentifier);

// The same question in two steps, so that the caller's own work overlaps the bus's round
// trip: asked now, answered by isApplicationRunning(std::move(question)) later, within the
// same second. The answer is the bus's as it was at some moment after the asking. Until it is
// answered or dropped, a question holds the process's one query turn: other threads' queries
// wait (boundedly), so ask no second question on the same thread meanwhile.
struct RunningQuestion {
    struct Call;
    struct Release {
        void operator()(Call* call) const;
    };
    std::unique_ptr<Call, Release> call;  // null: the answer is false already
};
RunningQuestion askIsApplicationRunning(std::string_view bundleIdentifier);
bool isApplicationRunning(RunningQuestion question);

}  // namespace orvel::platform
