#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace orvel::platform {

enum class LogLevel { debug, info, defaultLevel, error, fault };

struct LogRecord {
    std::string subsystem;
    std::string category;
    LogLevel level = LogLevel::defaultLevel;
    std::string message;  // already rendered from its format
    friend bool operator==(const LogRecord&, const LogRecord&) = default;
};

// A logger names a subsystem and a category, as the platform's unified log does.
// Records go to stderr as "<subsystem> [<category>] <level>: <message>", or natively to the
// systemd journal when stderr is connected to it.
struct Logger {
    std::string subsystem;
    std::string category;

    void log(LogLevel level, std::string_view message) const;
    void info(std::string_view message) const { log(LogLevel::info, message); }
    void notice(std::string_view message) const { log(LogLevel::defaultLevel, message); }  // "default" level
    void error(std::string_view message) const { log(LogLevel::error, message); }
};

std::string_view logLevelName(LogLevel level);

// Helpers that render the unified log's format specifiers the way the platform prints them.
inline std::string_view formatBool(bool value) { return value ? "true" : "false"; }  // %{bool}d

// Sends every record to `sink` as well as the normal destination (or instead of it, when
// `replaceOutput` is set) until the guard is destroyed. For tests.
class ScopedLogCapture {
public:
    enum class Output { alsoWrite, suppress };
    explicit ScopedLogCapture(std::function<void(const LogRecord&)> sink, Output output = Output::suppress);
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
};

}  // namespace orvel::platform
