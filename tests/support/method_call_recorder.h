#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

namespace orvel::testing {

// One method call as it arrived.
struct RecordedMethodCall {
    std::string destination;
    std::string path;
    std::string interfaceName;
    std::string member;
    bool hasBody = false;
    bool noReplyExpected = false;
    bool noAutoStart = false;
};

// Records the method calls that reach one connection (e.g. a PrivateSessionBus::NameOwner's),
// from GDBus's worker thread, while it lives.
//
//     auto owner = bus.ownName(platform::extensionBundleIdentifier);
//     MethodCallRecorder calls(owner->connection());
//     platform::reloadAllTimelines();
//     auto call = calls.waitForCall();
class MethodCallRecorder {
public:
    explicit MethodCallRecorder(GDBusConnection* connection);
    ~MethodCallRecorder();
    MethodCallRecorder(const MethodCallRecorder&) = delete;
    MethodCallRecorder& operator=(const MethodCallRecorder&) = delete;

    // The first call, waiting up to `timeout` for it.
    std::optional<RecordedMethodCall> waitForCall(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    std::vector<RecordedMethodCall> calls() const;

    void record(RecordedMethodCall call);

private:
    GDBusConnection* connection_;
    unsigned filter_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RecordedMethodCall> calls_;
};

}  // namespace orvel::testing
