#include "platform/system/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace orvel {
namespace {

std::string textOf(const platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(Base64Test, KnownVectorsEncodeAndDecode) {
    // RFC 4648 section 10, plus every byte value.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF\xBF", "+/+/"},
    };
    for (const auto& [plain, encoded] : vectors) {
        platform::Bytes output;
        appendBase64(platform::bytesFromText(plain), output);
        EXPECT_EQ(textOf(output), encoded);
        std::optional<platform::Bytes> decoded = decodeBase64(encoded);
        ASSERT_TRUE(decoded.has_value()) << encoded;
        EXPECT_EQ(textOf(*decoded), plain);
    }
}

TEST(Base64Test, EveryByteValueAndLengthRoundTrips) {
    platform::Bytes bytes;
    for (int length = 0; length < 300; ++length) {
        platform::Bytes text;
        appendBase64(bytes, text);
        EXPECT_EQ(text.size(), base64EncodedLength(bytes.size()));
        EXPECT_EQ(decodeBase64(platform::asText(text)), bytes) << "length " << length;
        bytes.push_back(static_cast<std::uint8_t>(length * 37 + 11));
    }
}

TEST(Base64Test, RejectsAnythingButCanonicalPaddedText) {
    const char* invalid[] = {
        "Zg",          // padding left out
        "Zg=",         // padding cut short
        "Zm9",         // length not a multiple of four
        "Zg===",       // too much padding
        "====",        // padding alone
        "Z===",        // three padding characters
        "Zg==Zg==",    // padding in the middle
        "Zm=v",        // '=' inside a quad
        "Zh==",        // leftover bits set
        "Zm9=",        // leftover bits set ("Zm8=" is the canonical form)
        "Zm9v\nYmFy",  // line break
        "Zm9v YmFy",   // space
        "Zm9v\r\n",    // trailing line break
        "Zm9-",        // URL-safe alphabet
        "Zm9_",
        "Zm9v\x80YmF",  // a byte outside ASCII
    };
    for (const char* text : invalid) {
        EXPECT_FALSE(decodeBase64(text).has_value()) << text;
    }
}

TEST(Base64Test, AnInvalidCharacterFarIntoALongTextIsFound) {
    platform::Bytes bytes(3000, 0x5A);
    platform::Bytes text;
    appendBase64(bytes, text);
    for (std::size_t position : {std::size_t{0}, std::size_t{1}, std::size_t{1234}, text.size() - 5, text.size() - 1}) {
        platform::Bytes broken = text;
        broken[position] = '*';
        EXPECT_FALSE(decodeBase64(platform::asText(broken)).has_value()) << position;
    }
}

TEST(Base64Test, AFailedAppendLeavesTheOutputAsItWas) {
    platform::Bytes output = platform::bytesFromText("kept");
    EXPECT_FALSE(appendDecodedBase64("Zm9v*mFy", output));
    EXPECT_EQ(textOf(output), "kept");
    EXPECT_TRUE(appendDecodedBase64("Zm9v", output));
    EXPECT_EQ(textOf(output), "keptfoo");
}

}  // namespace
}  // namespace orvel
