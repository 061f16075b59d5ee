/*
 * Checks strings against the D-Bus naming rules, character by character and without keeping state.
 * Bus and interface names share one element scanner, whose rule set decides about hyphens and
 * leading digits; member names and object paths are scanned separately.
 */
#include "platform/bus/bus_names.h"

namespace orvel::platform {

namespace {

constexpr std::size_t longestName = 255;

// Explicit ASCII ranges keep the answer independent of the locale.
bool isLetterOrUnderscore(char character) {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') || character == '_';
}

bool isDigit(char character) { return character >= '0' && character <= '9'; }

enum class ElementRules { interface, wellKnownBus, uniqueBus };

// Two or more non-empty elements separated by '.'.
bool hasValidElements(std::string_view name, ElementRules rules) {
    if (name.empty() || name.size() > longestName) return false;
    std::size_t elements = 0;
    // True while the current element has no character yet, so a '.' met then means an empty
    // element: ".a" and "a..b" fail in the loop, "a." at the return.
    bool elementStart = true;
    for (char character : name) {
        if (character == '.') {
            if (elementStart) return false;
            elementStart = true;
            continue;
        }
        const bool allowed = isLetterOrUnderscore(character) || isDigit(character) ||
                             (character == '-' && rules != ElementRules::interface);
        if (!allowed) return false;
        if (elementStart) {
            if (isDigit(character) && rules != ElementRules::uniqueBus) return false;
            ++elements;
            elementStart = false;
        }
    }
    return !elementStart && elements >= 2;
}

}  // namespace

bool isUniqueBusName(std::string_view name) {
    // The length is checked with the colon included: 255 characters after it would satisfy the
    // scanner but make 256 in all.
    return name.starts_with(':') && name.size() <= longestName &&
           hasValidElements(name.substr(1), ElementRules::uniqueBus);
}

bool isBusName(std::string_view name) {
    return isUniqueBusName(name) || hasValidElements(name, ElementRules::wellKnownBus);
}

bool isInterfaceName(std::string_view name) { return hasValidElements(name, ElementRules::interface); }

bool isMemberName(std::string_view name) {
    if (name.empty() || name.size() > longestName || isDigit(name.front())) return false;
    for (char character : name) {
        if (!isLetterOrUnderscore(character) && !isDigit(character)) return false;
    }
    return true;
}

bool isObjectPath(std::string_view path) {
    if (!path.starts_with('/')) return false;
    // The root path alone may end in a slash; the scan below would refuse it as an empty element.
    if (path.size() == 1) return true;
    bool elementStart = true;
    for (char character : path.substr(1)) {
        if (character == '/') {
            if (elementStart) return false;
            elementStart = true;
        } else if (isLetterOrUnderscore(character) || isDigit(character)) {
            elementStart = false;
        } else {
            return false;
        }
    }
    return !elementStart;
}

}  // namespace orvel::platform
