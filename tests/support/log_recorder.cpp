/*
 * Appends captured records to a list under a mutex, as they may come from any thread; records()
 * returns a copy that later logging does not change.
 */
#include "support/log_recorder.h"

namespace orvel::testing {

LogRecorder::LogRecorder(platform::ScopedLogCapture::Output output)
    : capture_(
          [this](const platform::LogRecord& record) {
              std::lock_guard lock(mutex_);
              records_.push_back(record);
          },
          output) {}

std::vector<platform::LogRecord> LogRecorder::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

void LogRecorder::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

}  // namespace orvel::testing
