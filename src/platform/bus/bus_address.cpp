/*
 * Finds the session bus's address in the environment and turns address strings into local sockets
 * to connect to. An address is split at ';' into entries and an entry at ',' into key=value pairs;
 * escapes are undone only after both splits, so an escaped separator stays part of its value. An
 * entry that cannot be used is dropped whole and leaves its neighbours alone. The environment is
 * read anew at each call, nothing being cached.
 */
#include "platform/bus/bus_address.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

namespace orvel::platform {

namespace {

bool isOptionallyEscaped(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '_' || byte == '/' || byte == '.' || byte == '\\' || byte == '*';
}

// Returns -1 for a character that is no hex digit; both cases are accepted, though
// escapeBusAddressValue writes lower case.
int hexDigit(char character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    return -1;
}

// Null when a '%' is not followed by two hex digits.
std::optional<std::string> unescaped(std::string_view value) {
    std::string result;
    result.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
        if (value[index] != '%') {
            result += value[index];
            continue;
        }
        // Both digits must lie inside the value: in "a%4" the '%' is at 1 and 1 + 2 reaches the
        // size 3, so it is refused, while "%41" passes and gives 'A'.
        if (index + 2 >= value.size()) return std::nullopt;
        const int high = hexDigit(value[index + 1]);
        const int low = hexDigit(value[index + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        result += static_cast<char>(high * 16 + low);
        index += 2;
    }
    return result;
}

std::optional<BusSocket> socketOf(std::string_view entry) {
    constexpr std::string_view transport = "unix:";
    if (!entry.starts_with(transport)) return std::nullopt;
    entry.remove_prefix(transport.size());
    std::optional<BusSocket> socket;
    while (!entry.empty()) {
        const std::size_t comma = entry.find(',');
        const std::string_view pair = entry.substr(0, comma);
        entry = comma == std::string_view::npos ? std::string_view{} : entry.substr(comma + 1);
        const std::size_t equals = pair.find('=');
        // A pair needs a key, so "=x" or an empty pair between two commas spoils the entry. A
        // comma at the very end does not, since nothing is left to loop over.
        if (equals == std::string_view::npos || equals == 0) return std::nullopt;
        const std::string_view key = pair.substr(0, equals);
        std::optional<std::string> value = unescaped(pair.substr(equals + 1));
        if (!value) return std::nullopt;
        if (key == "path" || key == "abstract") {
            // A second path or abstract key, even the same one again, would leave two targets to
            // choose from, and an empty name leads nowhere.
            if (socket || value->empty()) return std::nullopt;
            socket = BusSocket{key == "path" ? BusSocket::Namespace::file : BusSocket::Namespace::abstract,
                               std::move(*value)};
        }
        // Other keys (the server's guid) say nothing about where to connect.
    }
    return socket;
}

}  // namespace

std::string escapeBusAddressValue(std::string_view value) {
    constexpr char digits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(value.size());
    for (char character : value) {
        const auto byte = static_cast<unsigned char>(character);
        if (isOptionallyEscaped(byte)) {
            escaped += character;
        } else {
            // The high half of the byte goes first: a space, 0x20, becomes %20. '%' itself becomes
            // %25, so that unescaped() gives back the same bytes.
            escaped += '%';
            escaped += digits[byte >> 4];
            escaped += digits[byte & 15];
        }
    }
    return escaped;
}

std::vector<BusSocket> busSocketsOf(std::string_view address) {
    std::vector<BusSocket> sockets;
    while (!address.empty()) {
        const std::size_t semicolon = address.find(';');
        if (auto socket = socketOf(address.substr(0, semicolon))) sockets.push_back(std::move(*socket));
        // An empty entry, as between two semicolons, lacks the transport prefix and is passed over
        // by socketOf.
        address = semicolon == std::string_view::npos ? std::string_view{} : address.substr(semicolon + 1);
    }
    return sockets;
}

// $DBUS_SESSION_BUS_ADDRESS, else the systemd user bus socket $XDG_RUNTIME_DIR/bus.
std::string sessionBusAddress() {
    // A variable that is set but empty counts as unset.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && address[0]) return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        std::string socket = std::string(runtime) + "/bus";
        struct stat status{};
        // The path must already name a socket; a missing or ordinary file yields the empty
        // address, which busSocketsOf turns into no sockets.
        if (::stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
            return "unix:path=" + escapeBusAddressValue(socket);
        }
    }
    return {};
}

}  // namespace orvel::platform
