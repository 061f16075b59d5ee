#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

#include "shared/shared_store.h"

namespace orvel {
namespace {

locale_t cLocale() {
    // Created once and never freed: the parse must not depend on the process's own locale.
    static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

bool isCSpace(char character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\v' || character == '\f' ||
           character == '\r';
}

}  // namespace

std::optional<double> parseHeartbeatText(std::string_view text) {
    // strtod skips leading whitespace and stops at the first character it cannot use; the file
    // must hold the number alone, so both count as no number.
    if (text.empty() || isCSpace(text.front())) return std::nullopt;
    std::string terminated(text);  // strtod reads up to a NUL, so an embedded one ends the number early
    locale_t locale = cLocale();
    if (locale == static_cast<locale_t>(0)) return std::nullopt;
    char* end = nullptr;
    double value = strtod_l(terminated.c_str(), &end, locale);
    if (end != terminated.c_str() + terminated.size()) return std::nullopt;
    return value;
}

std::string formatHeartbeatText(double secondsSince1970) {
    if (std::isnan(secondsSince1970)) return std::signbit(secondsSince1970) ? "-nan" : "nan";
    if (std::isinf(secondsSince1970)) return secondsSince1970 < 0 ? "-inf" : "inf";
    // Fixed notation with the fewest digits that read back as the same double; the longest such
    // text (the smallest subnormal) has 1077 characters.
    char buffer[1100];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, secondsSince1970, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace orvel
