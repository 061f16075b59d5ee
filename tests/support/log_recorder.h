#pragma once
#include <mutex>
#include <vector>

#include "platform/log/logger.h"

namespace orvel::testing {

// Records every log record written while it lives (from any thread). By default the records do
// not reach stderr; pass Output::alsoWrite to see them too.
//
//     LogRecorder log;
//     isHostApplicationActive();
//     ASSERT_EQ(log.records().size(), 1u);
class LogRecorder {
public:
    explicit LogRecorder(platform::ScopedLogCapture::Output output = platform::ScopedLogCapture::Output::suppress);

    std::vector<platform::LogRecord> records() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<platform::LogRecord> records_;
    platform::ScopedLogCapture capture_;  // last: stops capturing before the records go
};

}  // namespace orvel::testing
