// orvel-defaults: reads and writes suites of user defaults, for users, host authors and tests.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line/command_line.h"
#include "app/defaults/defaults_json.h"
#include "platform/container/shared_container.h"
#include "platform/defaults/defaults_suite.h"
#include "platform/system/clock.h"

namespace {

using namespace orvel;
using app::Arguments;
using app::usageError;

constexpr const char* usageText =
    "usage: orvel-defaults read SUITE [KEY]\n"
    "       orvel-defaults write SUITE KEY (--string S | --data-file FILE|- | --date SECONDS_SINCE_1970 |\n"
    "                                      --date-now | --integer N | --real X | --boolean true|false)\n"
    "       orvel-defaults delete SUITE KEY\n"
    "Values are printed as {\"type\":T,\"value\":V}; data as Base64, dates as seconds since 1970.\n"
    "Exit status: 0 done, 1 no such key or the suite cannot be used, 2 usage error.\n";

constexpr int failureExitStatus = 1;

std::string inQuotes(std::string_view text) { return std::string("\"").append(text).append("\""); }

// Prints one line on stderr and returns status 1, so that a command can end with it directly. The
// precision in %.*s bounds each text, since a string_view need not end in a null byte.
int failure(std::string_view message) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(app::programName().size()), app::programName().data(),
                 static_cast<int>(message.size()), message.data());
    return failureExitStatus;
}

// Walks the text one character at a time: the lead byte gives the length, the following bytes add
// six bits each, and the resulting code point is then checked. Empty text is valid. Checking
// before a write keeps out strings that defaultsValueJson could not print on a later read.
bool isValidUtf8(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size()) {
        auto lead = static_cast<unsigned char>(text[index]);
        // The high bits give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx
        // is 4. A stray continuation byte such as 0x80 gets 0 and is refused, as is a sequence
        // that runs past the end of the text.
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || index + length > text.size()) return false;
        // The shift leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four. The bytes C3 A9 give 0x03, then 0x03 << 6 | 0x29 = 0xE9.
        std::uint32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t offset = 1; offset < length; ++offset) {
            auto next = static_cast<unsigned char>(text[index + offset]);
            if ((next & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // The smallest code point that needs each length, indexed by length, so that overlong
        // forms fail: C0 AF decodes to 0x2F, below 0x80. ED A0 80 decodes to 0xD800, a surrogate,
        // and fails the last test.
        static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return false;
        }
        index += length;
    }
    return true;
}

// A finite number, the whole text in the C locale's syntax (from_chars never uses the locale).
std::optional<double> parseFiniteNumber(std::string_view text) {
    double value = 0;
    const char* begin = text.data();
    if (!text.empty() && text.front() == '+') ++begin;  // strtod accepts a plus sign; from_chars does not
    auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    // Comparing end refuses trailing text, so 1.5s fails although 1.5 was read. from_chars itself
    // accepts inf and nan, hence the finite check.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Takes decimal digits with an optional minus sign; unlike in parseFiniteNumber, a leading plus is
// refused. 9223372036854775808 is one past the largest value, so from_chars reports it out of
// range and nothing is returned.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A lone - means standard input, so a file of that name has to be given as ./- instead. Empty
// standard input gives empty bytes, not nothing.
std::optional<platform::Bytes> readInput(std::string_view file) {
    if (file != "-") return platform::readWholeFile(std::filesystem::path(std::string(file)));
    platform::Bytes bytes;
    char buffer[65536];
    while (std::size_t count = std::fread(buffer, 1, sizeof buffer, stdin)) bytes.insert(bytes.end(), buffer, buffer + count);
    // fread returns 0 both at the end of the input and on an error; without this test, cut-off
    // data would be stored as if complete.
    if (std::ferror(stdin)) return std::nullopt;
    return bytes;
}

// The suite, or a usage error for a name that cannot name one.
bool checkNames(std::string_view suite, const std::string_view* key, int& status) {
    if (platform::DefaultsSuite::fileForSuite(suite).empty()) {
        status = usageError("invalid suite name " + inQuotes(suite) + " (it must not be empty or hold '/' or \"..\")");
        return false;
    }
    if (key && key->empty()) {
        status = usageError("KEY must not be empty");
        return false;
    }
    return true;
}

std::optional<platform::DefaultsSuite> openSuite(std::string_view name, int& status) {
    auto suite = platform::DefaultsSuite::open(name);
    if (!suite) {
        status = failure("suite " + inQuotes(name) + " cannot be opened: " +
                         platform::DefaultsSuite::fileForSuite(name).string() + " is not a defaults database");
    }
    return suite;
}

// Prints one value or, without KEY, the whole suite. The JSON text is built in full before any of
// it goes out, so a value that cannot be written leaves stdout empty and ends with status 1.
int readCommand(std::string_view, Arguments arguments) {
    if (arguments.empty() || arguments.size() > 2) {
        return usageError(arguments.empty() ? "read needs SUITE" : "read takes SUITE [KEY]; unexpected " + inQuotes(arguments[2]));
    }
    int status = 0;
    // Null stands for no KEY, which differs from an empty KEY: checkNames skips the first and
    // refuses the second.
    const std::string_view* key = arguments.size() == 2 ? &arguments[1] : nullptr;
    if (!checkNames(arguments[0], key, status)) return status;
    auto suite = openSuite(arguments[0], status);
    if (!suite) return status;
    std::optional<std::string> text;
    if (key) {
        auto value = suite->objectForKey(*key);
        if (!value) return failure("no such key " + inQuotes(*key) + " in suite " + inQuotes(arguments[0]));
        text = app::defaultsValueJson(*value);
        if (!text) return failure("the value of " + inQuotes(*key) + " is not valid UTF-8 text");
    } else {
        std::string failedKey;
        text = app::defaultsSuiteJson(suite->allValues(), failedKey);
        if (!text) return failure("the key or value of " + inQuotes(failedKey) + " is not valid UTF-8 text");
    }
    text->push_back('\n');
    std::fwrite(text->data(), 1, text->size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : failure("cannot write the output");
}

// Parses the value options; every argument is checked before anything is written.
std::optional<platform::DefaultsValue> parseValue(Arguments arguments, int& status) {
    if (arguments.empty()) {
        status = usageError("write needs a value option (--string, --data-file, --date, --date-now, --integer, --real, --boolean)");
        return std::nullopt;
    }
    std::string_view option = arguments[0];
    // The counts include the option itself: 1 for --date-now, which stands alone, and 2 for the
    // others.
    bool takesValue = option != "--date-now";
    std::size_t expected = takesValue ? 2 : 1;
    static constexpr std::string_view known[] = {"--string", "--data-file", "--date", "--date-now",
                                                 "--integer", "--real", "--boolean"};
    // Unknown names are refused before the counts are checked, so a mistyped option is reported as
    // such and not as lacking a value. The end of the function relies on this too: what is left
    // there can only be --boolean.
    if (std::find(std::begin(known), std::end(known), option) == std::end(known)) {
        status = usageError("unknown option " + inQuotes(option));
        return std::nullopt;
    }
    if (arguments.size() < expected) {
        status = usageError(std::string(option) + " needs a value");
        return std::nullopt;
    }
    if (arguments.size() > expected) {
        status = usageError("unexpected argument " + inQuotes(arguments[expected]) + " after " + std::string(option));
        return std::nullopt;
    }
    std::string_view text = takesValue ? arguments[1] : std::string_view();
    auto invalid = [&](std::string_view what) {
        status = usageError("invalid value " + inQuotes(text) + " for " + std::string(option) + ": " + std::string(what));
        return std::nullopt;
    };
    if (option == "--string") {
        if (!isValidUtf8(text)) return invalid("not valid UTF-8");
        return platform::DefaultsValue(std::string(text));
    }
    if (option == "--data-file") {
        // The file is read before writeCommand opens the suite, so an unreadable one changes
        // nothing stored. It ends with status 1, not as a usage error, since the call itself was
        // well formed.
        auto bytes = readInput(text);
        if (!bytes) {
            status = failure("cannot read the data file " + inQuotes(text));
            return std::nullopt;
        }
        return platform::DefaultsValue(std::move(*bytes));
    }
    if (option == "--date-now") return platform::DefaultsValue(platform::now());
    if (option == "--date") {
        auto seconds = parseFiniteNumber(text);
        if (!seconds) return invalid("expected a finite number of seconds since 1970");
        return platform::DefaultsValue(platform::Date::fromSecondsSince1970(*seconds));
    }
    if (option == "--integer") {
        auto number = parseInteger(text);
        if (!number) return invalid("expected a whole number within the 64-bit range");
        return platform::DefaultsValue(*number);
    }
    if (option == "--real") {
        auto number = parseFiniteNumber(text);
        if (!number) return invalid("expected a finite number");
        return platform::DefaultsValue(*number);
    }
    if (text == "true" || text == "false") return platform::DefaultsValue(text == "true");
    return invalid("expected true or false");
}

// Goes from the checks to the write: names, value, opening the suite, storing. parseValue has to
// come before openSuite, so that a bad value ends the command before the suite is touched.
int writeCommand(std::string_view, Arguments arguments) {
    if (arguments.size() < 2) return usageError("write needs SUITE KEY and a value option");
    int status = 0;
    if (!checkNames(arguments[0], &arguments[1], status)) return status;
    auto value = parseValue(arguments.subspan(2), status);
    if (!value) return status;
    auto suite = openSuite(arguments[0], status);
    if (!suite) return status;
    if (!suite->setObject(arguments[1], *value)) {
        return failure("cannot write to " + platform::DefaultsSuite::fileForSuite(arguments[0]).string());
    }
    return 0;
}

int deleteCommand(std::string_view, Arguments arguments) {
    if (arguments.size() != 2) {
        return usageError(arguments.size() < 2 ? "delete needs SUITE KEY" : "delete takes SUITE KEY; unexpected " + inQuotes(arguments[2]));
    }
    int status = 0;
    if (!checkNames(arguments[0], &arguments[1], status)) return status;
    auto suite = openSuite(arguments[0], status);
    if (!suite) return status;
    // Checked by reading first, so that deleting from a suite that has no file creates none.
    if (!suite->objectForKey(arguments[1])) {
        return failure("no such key " + inQuotes(arguments[1]) + " in suite " + inQuotes(arguments[0]));
    }
    if (!suite->removeObject(arguments[1])) return failure("cannot write to " + suite->file().string());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    app::setProgramName("orvel-defaults");
    // The usage text shows the commands' syntax together, so the rows have no lines of their own.
    static constexpr app::Command commands[] = {{"read", "", readCommand}, {"write", "", writeCommand}, {"delete", "", deleteCommand}};
    // These are views into argv, not copies. argv[0] is skipped, so the first entry is the
    // command's name.
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return app::runCommandTable(commands, usageText, arguments);
}
