#include "artwork/artwork_palette_json.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace orvel {
namespace {

void appendNumber(std::string& text, double value) {
    std::array<char, 32> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    text.append(digits.data(), result.ptr);
}

void appendColour(std::string& text, const ArtworkPalette::RGB& colour) {
    text += "{\"red\":";
    appendNumber(text, colour.red);
    text += ",\"green\":";
    appendNumber(text, colour.green);
    text += ",\"blue\":";
    appendNumber(text, colour.blue);
    text += '}';
}

// Just enough of a JSON reader for the palette: objects with number members, and any other value
// skipped whole so that unknown keys are ignored.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    void skipSpace() {
        while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t' ||
                                            text_[position_] == '\n' || text_[position_] == '\r')) {
            ++position_;
        }
    }
    bool atEnd() {
        skipSpace();
        return position_ == text_.size();
    }
    bool consume(char expected) {
        skipSpace();
        if (position_ < text_.size() && text_[position_] == expected) {
            ++position_;
            return true;
        }
        return false;
    }
    bool peek(char expected) {
        skipSpace();
        return position_ < text_.size() && text_[position_] == expected;
    }

    std::optional<std::string> readString() {
        if (!consume('"')) return std::nullopt;
        std::string result;
        while (position_ < text_.size()) {
            const char character = text_[position_++];
            if (character == '"') return result;
            if (static_cast<unsigned char>(character) < 0x20) return std::nullopt;
            if (character != '\\') {
                result += character;
                continue;
            }
            if (position_ >= text_.size()) return std::nullopt;
            const char escaped = text_[position_++];
            switch (escaped) {
                case '"': case '\\': case '/': result += escaped; break;
                case 'b': result += '\b'; break;
                case 'f': result += '\f'; break;
                case 'n': result += '\n'; break;
                case 'r': result += '\r'; break;
                case 't': result += '\t'; break;
                case 'u':
                    // Keys we look for are plain ASCII; keep the escape's text so it never matches one.
                    if (position_ + 4 > text_.size()) return std::nullopt;
                    for (std::size_t index = 0; index < 4; ++index) {
                        if (!std::isxdigit(static_cast<unsigned char>(text_[position_ + index]))) return std::nullopt;
                    }
                    result += "\\u";
                    result.append(text_.substr(position_, 4));
                    position_ += 4;
                    break;
                default: return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::optional<double> readNumber() {
        skipSpace();
        const std::size_t start = position_;
        if (position_ < text_.size() && text_[position_] == '-') ++position_;
        if (!digits()) return std::nullopt;
        if (text_[start + (text_[start] == '-' ? 1 : 0)] == '0' && position_ - start > (text_[start] == '-' ? 2u : 1u)) {
            return std::nullopt;  // no leading zeros
        }
        if (position_ < text_.size() && text_[position_] == '.') {
            ++position_;
            if (!digits()) return std::nullopt;
        }
        if (position_ < text_.size() && (text_[position_] == 'e' || text_[position_] == 'E')) {
            ++position_;
            if (position_ < text_.size() && (text_[position_] == '+' || text_[position_] == '-')) ++position_;
            if (!digits()) return std::nullopt;
        }
        double value = 0;
        const auto result = std::from_chars(text_.data() + start, text_.data() + position_, value);
        if (result.ec != std::errc() || result.ptr != text_.data() + position_ || !std::isfinite(value)) return std::nullopt;
        return value;
    }

    bool skipValue(int depth = 0) {
        if (depth > 64) return false;
        skipSpace();
        if (position_ >= text_.size()) return false;
        const char first = text_[position_];
        if (first == '"') return readString().has_value();
        if (first == '{' || first == '[') {
            const char close = first == '{' ? '}' : ']';
            ++position_;
            if (consume(close)) return true;
            do {
                if (first == '{' && (!readString() || !consume(':'))) return false;
                if (!skipValue(depth + 1)) return false;
            } while (consume(','));
            return consume(close);
        }
        for (const std::string_view word : {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
            if (text_.substr(position_, word.size()) == word) {
                position_ += word.size();
                return true;
            }
        }
        return readNumber().has_value();
    }

private:
    bool digits() {
        const std::size_t start = position_;
        while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') ++position_;
        return position_ > start;
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

// Reads one object, handing each member's key to `member`, which reads the value (true) or
// declines it (false: skipped).
template <typename Member>
bool readObject(Reader& reader, Member member) {
    if (!reader.consume('{')) return false;
    if (reader.consume('}')) return true;
    do {
        const std::optional<std::string> key = reader.readString();
        if (!key || !reader.consume(':')) return false;
        const std::optional<bool> handled = member(*key);
        if (!handled) return false;
        if (!*handled && !reader.skipValue()) return false;
    } while (reader.consume(','));
    return reader.consume('}');
}

std::optional<ArtworkPalette::RGB> readColour(Reader& reader) {
    std::optional<double> red, green, blue;
    const bool read = readObject(reader, [&](const std::string& key) -> std::optional<bool> {
        std::optional<double>* channel = key == "red" ? &red : key == "green" ? &green : key == "blue" ? &blue : nullptr;
        if (channel == nullptr) return false;
        *channel = reader.readNumber();
        return channel->has_value() ? std::optional<bool>(true) : std::nullopt;
    });
    if (!read || !red || !green || !blue) return std::nullopt;
    return ArtworkPalette::RGB{*red, *green, *blue};
}

}  // namespace

std::string encodeArtworkPalette(const ArtworkPalette& palette) {
    std::string text = "{\"primary\":";
    appendColour(text, palette.primary);
    text += ",\"secondary\":";
    appendColour(text, palette.secondary);
    text += '}';
    return text;
}

std::optional<ArtworkPalette> decodeArtworkPalette(std::string_view json) {
    Reader reader(json);
    std::optional<ArtworkPalette::RGB> primary, secondary;
    const bool read = readObject(reader, [&](const std::string& key) -> std::optional<bool> {
        std::optional<ArtworkPalette::RGB>* colour = key == "primary" ? &primary : key == "secondary" ? &secondary : nullptr;
        if (colour == nullptr) return false;
        *colour = readColour(reader);
        return colour->has_value() ? std::optional<bool>(true) : std::nullopt;
    });
    if (!read || !reader.atEnd() || !primary || !secondary) return std::nullopt;
    return ArtworkPalette{*primary, *secondary};
}

}  // namespace orvel
