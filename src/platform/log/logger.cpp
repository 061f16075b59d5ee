#include "platform/log/logger.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/log/journal.h"

namespace orvel::platform {

namespace {

struct Capture {
    const ScopedLogCapture* owner;
    std::shared_ptr<const std::function<void(const LogRecord&)>> sink;
    ScopedLogCapture::Output output;
};

struct LogState {
    std::mutex mutex;  // guards `captures` and serialises writes to stderr
    std::vector<Capture> captures;
};

LogState& logState() {
    static auto* state = new LogState();
    return *state;
}

int journalPriority(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return 7;
    case LogLevel::info: return 6;
    case LogLevel::defaultLevel: return 5;
    case LogLevel::error: return 3;
    case LogLevel::fault: return 2;
    }
    return 5;
}

// $JOURNAL_STREAM is "<device>:<inode>" of the stream systemd connected; it stays in the
// environment of children whose stderr went elsewhere, so compare it with stderr itself.
bool stderrIsJournal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (!stream || !stream[0]) return false;
    struct stat status{};
    if (::fstat(STDERR_FILENO, &status) != 0) return false;
    std::string expected = std::to_string(static_cast<unsigned long long>(status.st_dev)) + ":" +
                           std::to_string(static_cast<unsigned long long>(status.st_ino));
    return expected == stream;
}

// One record is one line: line breaks inside the message would split it.
std::string singleLine(std::string_view text) {
    std::string line(text);
    for (char& character : line) {
        if (character == '\n' || character == '\r') character = ' ';
    }
    return line;
}

void writeToStderr(const std::string& line) {
    std::size_t written = 0;
    while (written < line.size()) {
        ssize_t count = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        written += static_cast<std::size_t>(count);
    }
}

}  // namespace

std::string_view logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::defaultLevel: return "default";
    case LogLevel::error: return "error";
    case LogLevel::fault: return "fault";
    }
    return "default";
}

void Logger::log(LogLevel level, std::string_view message) const {
    LogRecord record{subsystem, category, level, std::string(message)};
    auto& state = logState();
    std::vector<Capture> captures;
    {
        std::lock_guard lock(state.mutex);
        captures = state.captures;
    }
    bool suppressed = false;
    // Sinks run outside the lock so that one may log in turn.
    for (const auto& capture : captures) {
        (*capture.sink)(record);
        suppressed = suppressed || capture.output == ScopedLogCapture::Output::suppress;
    }
    if (suppressed) return;

    std::string text = singleLine(message);
    // Natively to the journal when stderr goes there anyway; should the journal's socket refuse
    // the record, the line still goes to stderr rather than nowhere.
    if (stderrIsJournal()) {
        const std::string fields[] = {"MESSAGE=" + text, "PRIORITY=" + std::to_string(journalPriority(level)),
                                      std::string("SYSLOG_IDENTIFIER=") + program_invocation_short_name,
                                      "ORVEL_SUBSYSTEM=" + subsystem, "ORVEL_CATEGORY=" + category};
        if (sendJournalRecord(fields)) return;
    }
    std::string line = subsystem;
    line.append(" [").append(category).append("] ").append(logLevelName(level)).append(": ").append(text);
    line.push_back('\n');
    std::lock_guard lock(state.mutex);
    writeToStderr(line);
}

ScopedLogCapture::ScopedLogCapture(std::function<void(const LogRecord&)> sink, Output output) {
    auto& state = logState();
    std::lock_guard lock(state.mutex);
    state.captures.push_back(
        {this, std::make_shared<const std::function<void(const LogRecord&)>>(std::move(sink)), output});
}

ScopedLogCapture::~ScopedLogCapture() {
    auto& state = logState();
    std::lock_guard lock(state.mutex);
    std::erase_if(state.captures, [this](const Capture& capture) { return capture.owner == this; });
}

}  // namespace orvel::platform
