/*
 * Checks a whole string against the URI grammar without allocating memory or keeping a parsed
 * result. isValidURLReference looks for a scheme, then hands one position by reference through the
 * authority, the path, and the query and fragment. consumeComponent moves that position as far as
 * the component's character table and valid percent-encodings allow and reports no error itself. A
 * bad character therefore shows up as a position that stopped too early, which the caller must
 * compare with the component's end or with the end of the text. The tables are built at compile
 * time and only read afterwards.
 */
#include "shared/url_reference.h"

#include <array>
#include <cstddef>

namespace orvel {
namespace {

// Plain ASCII comparisons keep the result independent of the locale, and a char with a negative
// value simply matches nothing, whereas std::isalpha must not be given one.
constexpr bool isAlpha(char character) { return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z'); }
constexpr bool isDigit(char character) { return character >= '0' && character <= '9'; }
constexpr bool isHexDigit(char character) {
    return isDigit(character) || (character >= 'A' && character <= 'F') || (character >= 'a' && character <= 'f');
}
constexpr bool isUnreserved(char character) {
    return isAlpha(character) || isDigit(character) || character == '-' || character == '.' || character == '_' ||
           character == '~';
}
constexpr bool isSubDelimiter(char character) {
    switch (character) {
        case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
            return true;
        default:
            return false;
    }
}

// The extra characters are two to four: a loop beats a call to memchr.
constexpr bool isOneOf(char character, std::string_view characters) {
    for (char candidate : characters) {
        if (candidate == character) return true;
    }
    return false;
}

// The characters a component is made of, beside percent-encodings: unreserved characters,
// sub-delimiters and the component's own extra characters, one table for each kind of component.
using CharacterTable = std::array<bool, 256>;

// Bytes from 128 up match none of the tests and stay false. "%" is in no table either, so
// consumeComponent always stops at it and checks the two digits that follow.
constexpr CharacterTable componentCharacters(std::string_view extra) {
    CharacterTable table{};
    for (int character = 0; character < 256; ++character) {
        const char byte = static_cast<char>(character);
        table[static_cast<std::size_t>(character)] = isUnreserved(byte) || isSubDelimiter(byte) || isOneOf(byte, extra);
    }
    return table;
}

constexpr CharacterTable hostCharacters = componentCharacters("");
// ":" may appear in userinfo but "@" may not, so a second "@" in an authority is refused.
constexpr CharacterTable userinfoCharacters = componentCharacters(":");
// Leaves out both ":" and "/", so a scan with this table ends at whichever comes first.
constexpr CharacterTable firstSegmentCharacters = componentCharacters("@");
// path characters: pchar = unreserved / pct-encoded / sub-delims / ":" / "@", plus "/" between segments.
constexpr CharacterTable pathCharacters = componentCharacters(":@/");
// Serves the fragment as well as the query. "#" is missing, so a query ends there and a second "#"
// in a fragment is an error.
constexpr CharacterTable queryCharacters = componentCharacters(":@/?");

// Moves position past the run of the component's characters and percent-encodings.
void consumeComponent(std::string_view text, std::size_t& position, const CharacterTable& allowed) {
    // The cast to unsigned char keeps a byte above 127 from becoming a negative index.
    const auto allows = [&](std::size_t index) { return allowed[static_cast<unsigned char>(text[index])]; };
    for (;;) {
        // Four at a time, without a branch for each: nearly every character of a URL fits.
        while (position + 4 <= text.size() && (allows(position) & allows(position + 1) & allows(position + 2) &
                                               allows(position + 3))) {
            position += 4;
        }
        while (position < text.size() && allows(position)) ++position;
        // An encoding needs three characters: in "%41" at position 0 of a text of size 3, 0 + 2 is
        // still inside. A cut-off or malformed one leaves position on the "%".
        if (position + 2 >= text.size() || text[position] != '%' || !isHexDigit(text[position + 1]) ||
            !isHexDigit(text[position + 2])) {
            return;
        }
        position += 3;
    }
}

bool isDecimalOctet(std::string_view part) {
    if (part.empty() || part.size() > 3) return false;
    for (char character : part) {
        if (!isDigit(character)) return false;
    }
    // "0" passes, but "01" does not: an octet has no leading zero.
    if (part.size() > 1 && part[0] == '0') return false;
    int value = 0;
    for (char character : part) value = value * 10 + (character - '0');
    return value <= 255;
}

bool isIPv4Address(std::string_view text) {
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        // An empty part, as in "1..2.3" or after a trailing dot, reaches isDecimalOctet and is
        // refused there.
        std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!isDecimalOctet(part)) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

bool isIPv6Address(std::string_view text) {
    // Up to eight 16-bit groups, at most one "::" standing for one or more zero groups, and an
    // IPv4 address in place of the last two groups.
    int groups = 0;
    bool elided = false;
    std::size_t position = 0;
    if (text.starts_with("::")) {
        elided = true;
        position = 2;
        if (position == text.size()) return true;
    } else if (text.starts_with(":")) {
        return false;
    }
    while (position < text.size()) {
        // The scan takes up to five digits, one more than a group may have, so that an overlong
        // group is seen as length 5 and refused below.
        std::size_t end = position;
        while (end < text.size() && isHexDigit(text[end]) && end - position < 5) ++end;
        if (end < text.size() && text[end] == '.') {
            // The trailing IPv4 form counts as two groups.
            if (!isIPv4Address(text.substr(position))) return false;
            groups += 2;
            position = text.size();
            break;
        }
        std::size_t length = end - position;
        // Length 0 also catches a third colon in a row, as in "1:::2".
        if (length == 0 || length > 4) return false;
        ++groups;
        position = end;
        if (position == text.size()) break;
        if (text[position] != ':') return false;
        ++position;
        if (position < text.size() && text[position] == ':') {
            if (elided) return false;
            elided = true;
            ++position;
            if (position == text.size()) break;
        } else if (position == text.size()) {
            return false;  // a single trailing colon
        }
    }
    return elided ? groups <= 7 : groups == 8;
}

// The shortest form has four characters, such as "v1.a".
bool isIPvFuture(std::string_view text) {
    // "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
    if (text.size() < 4 || (text[0] != 'v' && text[0] != 'V')) return false;
    std::size_t position = 1;
    while (position < text.size() && isHexDigit(text[position])) ++position;
    if (position == 1 || position >= text.size() || text[position] != '.') return false;
    ++position;
    if (position == text.size()) return false;
    for (; position < text.size(); ++position) {
        char character = text[position];
        if (!isUnreserved(character) && !isSubDelimiter(character) && character != ':') return false;
    }
    return true;
}

// authority = [ userinfo "@" ] host [ ":" port ], running from position to the next "/", "?" or "#".
bool consumeAuthority(std::string_view text, std::size_t& position) {
    std::size_t end = position;
    static constexpr CharacterTable authorityEnds = [] {
        CharacterTable table{};
        for (char character : std::string_view("/?#")) table[static_cast<unsigned char>(character)] = true;
        return table;
    }();
    while (end < text.size() && !authorityEnds[static_cast<unsigned char>(text[end])]) ++end;
    std::string_view authority = text.substr(position, end - position);
    position = end;

    // The last "@" splits off the userinfo. In "a@b@host" the userinfo is "a@b", whose scan stops
    // at index 1, so the authority is refused.
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        std::string_view userinfo = authority.substr(0, at);
        std::size_t cursor = 0;
        consumeComponent(userinfo, cursor, userinfoCharacters);
        if (cursor != userinfo.size()) return false;
        authority = authority.substr(at + 1);
    }

    std::string_view port;
    std::string_view host = authority;
    // A bracketed literal is handled first because its own colons would otherwise be taken for the
    // start of the port.
    if (!authority.empty() && authority[0] == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        std::string_view literal = authority.substr(1, close - 1);
        if (!isIPv6Address(literal) && !isIPvFuture(literal)) return false;
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return false;
            port = rest.substr(1);
        }
        host = {};
    } else {
        // The first colon ends the host, so "a:b:1" gives the port "b:1", which fails the digit
        // check.
        std::size_t colon = authority.find(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        // reg-name, which also covers IPv4 addresses.
        std::size_t cursor = 0;
        consumeComponent(host, cursor, hostCharacters);
        if (cursor != host.size()) return false;
    }
    // An empty port passes, as in "host:", and the number has no upper limit here.
    for (char character : port) {
        if (!isDigit(character)) return false;
    }
    return true;
}

bool consumeQueryAndFragment(std::string_view text, std::size_t& position) {
    if (position < text.size() && text[position] == '?') {
        ++position;
        consumeComponent(text, position, queryCharacters);
    }
    if (position < text.size() && text[position] == '#') {
        ++position;
        consumeComponent(text, position, queryCharacters);
    }
    // Whatever the path, query or fragment scan could not take is still ahead of position, so this
    // comparison refuses it.
    return position == text.size();
}

}  // namespace

bool isValidURLReference(std::string_view text) {
    if (text.empty()) return false;

    // A scheme is letters, digits, "+", "-" and "." after a first letter, ended by ":".
    std::size_t position = 0;
    bool hasScheme = false;
    if (isAlpha(text[0])) {
        std::size_t cursor = 1;
        while (cursor < text.size() &&
               (isAlpha(text[cursor]) || isDigit(text[cursor]) || text[cursor] == '+' || text[cursor] == '-' ||
                text[cursor] == '.')) {
            ++cursor;
        }
        // Without the colon the letters were the start of a relative path, and position stays 0 so
        // that they are read again as such.
        if (cursor < text.size() && text[cursor] == ':') {
            hasScheme = true;
            position = cursor + 1;
        }
    }

    if (text.substr(position).starts_with("//")) {
        position += 2;
        if (!consumeAuthority(text, position)) return false;
        consumeComponent(text, position, pathCharacters);  // path-abempty
    } else if (hasScheme) {
        consumeComponent(text, position, pathCharacters);  // path-absolute, path-rootless or path-empty
    } else {
        // A relative path's first segment holds no ":", or it would read as a scheme.
        std::size_t firstSegmentEnd = position;
        consumeComponent(text, firstSegmentEnd, firstSegmentCharacters);
        // "a/b:c" passes because the scan stops at "/", while "1a:b" is refused, since a scheme
        // cannot start with a digit.
        if (firstSegmentEnd < text.size() && text[firstSegmentEnd] == ':') return false;
        consumeComponent(text, position, pathCharacters);
    }
    return consumeQueryAndFragment(text, position);
}

}  // namespace orvel
