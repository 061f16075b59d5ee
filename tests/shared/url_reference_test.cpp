#include "shared/url_reference.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

TEST(URLReferenceTest, AcceptsAbsoluteAndRelativeReferences) {
    const char* valid[] = {
        "https://i.scdn.co/image/ab67616d0000b273",
        "spotify:track:4uLU6hMCjMI75M1A2tKUQC",
        "spotify:",
        "file:///Users/me/Music/cover.jpg",
        "http://user:pa%20ss@example.com:8080/a/b;c=d?q=1&r=%7E#frag/ment?",
        "http://[::1]/",
        "http://[2001:db8::7]:443",
        "http://[::ffff:192.0.2.128]/",
        "http://[1:2:3:4:5:6:7:8]",
        "http://[v1.fe80::a+en1]",
        "http://192.168.0.1/",
        "http://example.com:/",
        "http://",
        "mailto:someone@example.com",
        "urn:isbn:0451450523",
        "//cdn.example.com/a.png",
        "/absolute/path",
        "relative/path.png",
        "./a:b",
        "?query",
        "#fragment",
        "a+b-c.d:rest",
    };
    for (const char* text : valid) EXPECT_TRUE(isValidURLReference(text)) << text;
}

TEST(URLReferenceTest, RejectsWhatTheGrammarLeavesOut) {
    const char* invalid[] = {
        "",
        "https://example.com/a b.png",
        " https://example.com/",
        "https://example.com/\n",
        "https://example.com/\t",
        "https://example.com/\x7F",
        "https://example.com/caf\xC3\xA9.png",
        "https://example.com/%",
        "https://example.com/%4",
        "https://example.com/%G0",
        "https://exa mple.com/",
        "https://example.com:80a/",
        "https://[::1/",
        "https://[::1]x/",
        "https://[1:2:3:4:5:6:7:8:9]/",
        "https://[1::2::3]/",
        "https://[12345::]/",
        "https://[:1]/",
        "https://[1:]/",
        "https://[not-an-address]/",
        "https://ex[ample.com/",
        "https://a@b@c/",
        "https://example.com/<tag>",
        "https://example.com/a\"b",
        "https://example.com/a\\b",
        "https://example.com/{x}",
        "https://example.com/a|b",
        "https://example.com/a^b",
        "https://example.com/a`b",
        "https://example.com/#a#b",
        "1http:rest",
        ":starts-with-colon",
    };
    for (const char* text : invalid) EXPECT_FALSE(isValidURLReference(text)) << text;
}

}  // namespace
}  // namespace orvel
