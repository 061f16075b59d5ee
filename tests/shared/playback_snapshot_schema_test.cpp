// The JSON Schema shipped for host authors (docs/playback-snapshot.schema.json) against the
// decoder: Debian's python3-jsonschema and decodePlaybackSnapshot must give every document of one
// table the same verdict.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "shared/playback_snapshot.h"
#include "support/child_process.h"
#include "support/json_object_text.h"
#include "support/temporary_directory.h"

namespace orvel {
namespace {

using Fields = testing::JsonFields;
using testing::arrayText;
using testing::objectText;
using testing::with;

// The values are raw JSON text, so a string carries its own quotes while true and 40 stand bare.
// That lets a case put a value of any type, or text that is not JSON, in place of a good one.
const Fields device = {{"id", "\"orvel.local\""}, {"name", "\"Kitchen\""}, {"type", "\"Speaker\""},
                       {"supportsVolume", "true"}, {"volumePercent", "40"}};
// An item with all the keys the cases vary. The thumbnail text AAEC is valid Base64 for the three
// bytes 0, 1 and 2.
const Fields queueItem = {{"id", "\"q1\""}, {"title", "\"Next\""}, {"subtitle", "\"Someone\""},
                          {"artworkURL", "\"https://i.example/a\""}, {"thumbnailURL", "\"https://i.example/t\""},
                          {"thumbnailData", "\"AAEC\""}};
// The smallest document both sides accept. Cases for a missing key start from here, so the absence
// of that one key is the sole reason to refuse the document.
const Fields required = {{"updatedAt", "787000000.25"}, {"state", "\"playing\""}, {"title", "\"Song\""},
                         {"artist", "\"Artist\""},      {"album", "\"Album\""},   {"upNext", "[]"}};

// Builds on the required keys, so a key added there turns up here as well. The result must stay
// valid, because the single-key cases change one thing in it and put the verdict down to that
// change.
Fields full() {
    Fields fields = required;
    // The list holds upNext although the required keys have it too: the empty array is replaced by
    // one with an item, so that item checks run on the full document.
    for (auto [key, value] : Fields{{"playlistName", "\"Mix\""}, {"artworkURL", "\"https://i.example/ab67\""},
                                    {"artworkCacheKey", "\"key-1\""}, {"artworkData", "\"/9j/4AAQ\""},
                                    {"progressMs", "61000"}, {"durationMs", "200000"}, {"itemURI", "\"spotify:track:1\""},
                                    {"isSaved", "false"}, {"device", objectText(device)},
                                    {"upNext", arrayText({objectText(queueItem)})}, {"shuffle", "true"},
                                    {"repeatMode", "\"context\""}}) {
        fields = with(fields, key, value);
    }
    return fields;
}

// Changes one key inside the device and leaves the rest of the document valid. An empty optional
// drops the key, which differs from the text "null": type may be neither, while a missing id is
// accepted.
std::string withDevice(const std::string& key, std::optional<std::string> value) {
    return objectText(with(full(), "device", objectText(with(device, key, std::move(value)))));
}
// The changed item comes second, after a good one. A check that looked at the first element alone
// would pass the bad item and fail the case.
std::string withItem(const std::string& key, std::optional<std::string> value) {
    const std::string good = objectText(queueItem);
    return objectText(with(full(), "upNext", arrayText({good, objectText(with(queueItem, key, std::move(value)))})));
}
// Replaces a top-level key or adds an unknown one such as schemaVersion. The value goes in as JSON
// text without checks, which is how NaN and a broken UTF-8 sequence get into a document.
std::string withKey(const std::string& key, std::optional<std::string> value) {
    return objectText(with(full(), key, std::move(value)));
}

// The document is the exact text given to both sides and need not be JSON. One flag serves both,
// so a case on which they rightly differ has no place in the table.
struct Case {
    std::string name;
    std::string document;
    bool valid;
};

// Each row departs from a valid document in one respect, and many come in pairs around a limit.
// 9223372036854775807 is accepted and 9223372036854775808 refused; /9j/4A== is accepted, but
// /9j/4B== is refused because B sets a bit beyond the last whole byte. The duplicate key is
// inserted at position 1, just after the opening brace, so the later title in the same object
// repeats it.
std::vector<Case> table() {
    return {
        {"every field", objectText(full()), true},
        {"the required keys alone", objectText(required), true},
        {"not an object", "[]", false},
        {"not JSON", "{", false},
        {"updatedAt missing", objectText(with(required, "updatedAt", std::nullopt)), false},
        {"updatedAt null", withKey("updatedAt", "null"), false},
        {"updatedAt a string", withKey("updatedAt", "\"787000000\""), false},
        {"updatedAt 0 and negative", withKey("updatedAt", "-1.5e3"), true},
        {"updatedAt beyond a double", withKey("updatedAt", "1e400"), false},
        {"state unknown", withKey("state", "\"stopped\""), false},
        {"state in another case", withKey("state", "\"Playing\""), false},
        {"state each raw value", withKey("state", "\"unavailable\""), true},
        {"title missing", objectText(with(required, "title", std::nullopt)), false},
        {"title a number", withKey("title", "1"), false},
        {"artist an array", withKey("artist", "[\"a\"]"), false},
        {"album null", withKey("album", "null"), false},
        {"upNext missing", objectText(with(required, "upNext", std::nullopt)), false},
        {"upNext an object", withKey("upNext", "{}"), false},
        {"upNext holding null", withKey("upNext", "[null]"), false},
        {"isSaved null", withKey("isSaved", "null"), true},
        {"isSaved a number", withKey("isSaved", "1"), false},
        {"shuffle a string", withKey("shuffle", "\"true\""), false},
        {"repeatMode null", withKey("repeatMode", "null"), true},
        {"repeatMode unknown", withKey("repeatMode", "\"all\""), false},
        {"playlistName a number", withKey("playlistName", "5"), false},
        {"progressMs a whole double", withKey("progressMs", "61000.0"), true},
        {"progressMs in exponent form", withKey("progressMs", "6.1e4"), true},
        {"progressMs with a fraction", withKey("progressMs", "61000.5"), false},
        {"progressMs beyond 64 bits", withKey("progressMs", "9223372036854775808"), false},
        {"progressMs the lowest 64-bit value", withKey("progressMs", "-9223372036854775808"), true},
        {"progressMs the highest 64-bit value", withKey("progressMs", "9223372036854775807"), true},
        {"durationMs a double beyond 64 bits", withKey("durationMs", "9.3e18"), false},
        {"durationMs a Boolean", withKey("durationMs", "true"), false},
        {"artworkData empty", withKey("artworkData", "\"\""), true},
        {"artworkData unpadded", withKey("artworkData", "\"/9j/4AA\""), false},
        {"artworkData one padding", withKey("artworkData", "\"/9j/4A==\""), true},
        {"artworkData with bits after the last byte", withKey("artworkData", "\"/9j/4B==\""), false},
        {"artworkData with a line break", withKey("artworkData", "\"/9j/\\n4AAQ\""), false},
        {"artworkData ending in a line break", withKey("artworkData", "\"/9j/\\n\""), false},
        {"artworkData URL-safe alphabet", withKey("artworkData", "\"_9j-\""), false},
        {"artworkData escaped slashes", withKey("artworkData", "\"\\/9j\\/4AAQ\""), true},
        {"artworkURL empty", withKey("artworkURL", "\"\""), false},
        {"artworkURL with a space", withKey("artworkURL", "\"https://a.b/c d\""), false},
        {"artworkURL with non-ASCII", withKey("artworkURL", "\"https://a.b/caf\\u00e9\""), false},
        {"artworkURL percent-encoded", withKey("artworkURL", "\"https://a.b/caf%C3%A9\""), true},
        {"artworkURL relative", withKey("artworkURL", "\"images/a.png\""), true},
        {"artworkURL a number", withKey("artworkURL", "7"), false},
        {"device null", withKey("device", "null"), true},
        {"device an array", withKey("device", "[]"), false},
        {"device name missing", withDevice("name", std::nullopt), false},
        {"device type null", withDevice("type", "null"), false},
        {"device supportsVolume missing", withDevice("supportsVolume", std::nullopt), false},
        {"device supportsVolume a number", withDevice("supportsVolume", "1"), false},
        {"device id missing", withDevice("id", std::nullopt), true},
        {"device volumePercent beyond 100", withDevice("volumePercent", "250"), true},
        {"device volumePercent with a fraction", withDevice("volumePercent", "40.5"), false},
        {"device unknown key", withDevice("color", "{\"nested\":[1,2]}"), true},
        {"item id missing", withItem("id", std::nullopt), false},
        {"item subtitle null", withItem("subtitle", "null"), false},
        {"item thumbnailData bad Base64", withItem("thumbnailData", "\"AAE\""), false},
        {"item thumbnailURL bad host", withItem("thumbnailURL", "\"http://[x]/\""), false},
        {"item artworkURL missing", withItem("artworkURL", std::nullopt), true},
        {"item unknown key", withItem("explicit", "true"), true},
        {"unknown top-level key", withKey("schemaVersion", "[{\"any\":null}]"), true},
        {"a key twice", objectText(required).insert(1, "\"title\":\"Other\","), false},
        {"a lone surrogate", withKey("title", "\"\\ud800\""), false},
        {"a surrogate pair", withKey("title", "\"\\ud83c\\udfb8\""), true},
        {"NaN", withKey("progressMs", "NaN"), false},
        {"invalid UTF-8", withKey("title", "\"\xC3\x28\""), false},
        {"a byte-order mark", "\xEF\xBB\xBF" + objectText(required), false},
    };
}

// URL texts where the grammar is subtle, every combination of the pieces; the verdicts need only agree.
std::vector<std::string> urlTexts() {
    // The lists multiply to 8 * 15 * 9 * 5 = 5400 texts. Each becomes a file and an argument of
    // one child process, so a single new host adds 360 documents.
    std::vector<std::string> texts;
    const char* starts[] = {"", "https:", "a+b.c-d:", "1a:", "//", "https://", "https://user:pw@", "file://"};
    // Good and bad hosts are mixed on purpose: a full eight-group IPv6 address next to one with
    // two "::", a complete percent escape next to a cut one, a numeric port next to 80x.
    const char* hosts[] = {"",          "example.org",    "example.org:8080", "[::1]",         "[::ffff:1.2.3.4]",
                           "[1:2:3:4:5:6:7:8]", "[1:2:3:4:5:6:7::]", "[1::2::3]", "[v1.x:y]", "[1.2.3.4]",
                           "a@b@c",     "ex%41mple",      "ex%4mple",         "host:80x",      "[::1]x"};
    // Paths such as "a:b" matter most with an empty start and host, where the text before the
    // colon can read as a scheme. After a host they run on into it instead, as in example.orga:b.
    const char* paths[] = {"", "/", "/a/b", "//a", "a:b", "a/b:c", "/%7e", "/a b", "/[x]"};
    const char* tails[] = {"", "?a=b/c?d", "#f", "?q#f#g", "#a[b]"};
    for (const char* start : starts) {
        for (const char* host : hosts) {
            for (const char* path : paths) {
                for (const char* tail : tails) {
                    texts.push_back(std::string(start) + host + path + tail);
                }
            }
        }
    }
    return texts;
}

// Escapes the quote and the backslash and copies everything else, so a"b becomes "a\"b". Control
// characters would come out raw and make the JSON invalid; a text passed here must not hold any.
std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (char character : text) {
        if (character == '"' || character == '\\') quoted += '\\';
        quoted += character;
    }
    return quoted + "\"";
}

// Runs the validator once for the whole list, since starting Python for each of thousands of
// documents would be slow. The result is matched to the documents by position alone, so the order
// must hold from the argument list to the output lines.
std::vector<std::string> schemaVerdicts(const std::vector<std::string>& documents) {
    // Lives until the function returns, so the files are still there while the child process reads
    // them.
    testing::TemporaryDirectory folder;
    std::vector<std::string> arguments{std::string(ORVEL_SOURCE_DIR) + "/tests/shared/schema_verdicts.py",
                                       std::string(ORVEL_SOURCE_DIR) + "/docs/playback-snapshot.schema.json"};
    for (std::size_t index = 0; index < documents.size(); ++index) {
        const auto path = folder.path() / ("document-" + std::to_string(index) + ".json");
        // Binary mode keeps the bytes as given, including invalid UTF-8 and the byte-order mark.
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before the child starts.
        std::ofstream(path, std::ios::binary) << documents[index];
        arguments.push_back(path.string());
    }
    testing::ChildProcessResult result = testing::runChildProcess("/usr/bin/python3", arguments);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failure the verdicts read so far are still returned, and the callers' size check
    // ends the test.
    EXPECT_EQ(result.exitStatus, 0) << "python3-jsonschema is needed (tools/install-dependencies.sh --tests): "
                                    << result.standardError;
    std::vector<std::string> verdicts;
    std::istringstream lines(result.standardOutput);
    // One line is one verdict: the exact text "valid" means accepted, and anything else counts as
    // refused and is printed when a check fails.
    for (std::string line; std::getline(lines, line);) verdicts.push_back(line);
    return verdicts;
}

// Reduces the decoder's answer to yes or no. The text goes over as bytes, so malformed UTF-8
// reaches the decoder unchanged.
bool decodes(const std::string& document) { return decodePlaybackSnapshot(platform::bytesFromText(document)).has_value(); }

TEST(PlaybackSnapshotSchema, TheSchemaAndTheDecoderAgreeOnEveryDocumentOfTheTable) {
    const std::vector<Case> cases = table();
    std::vector<std::string> documents;
    for (const Case& test : cases) documents.push_back(test.document);
    const std::vector<std::string> verdicts = schemaVerdicts(documents);
    // Must stop the test here: with fewer verdicts than cases the loop would read past the end,
    // and with a shifted list it would blame the wrong case.
    ASSERT_EQ(verdicts.size(), cases.size());
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& test = cases[index];
        // Both sides are held to the expected verdict and not just to each other, so a mistake
        // they share still fails.
        EXPECT_EQ(decodes(test.document), test.valid) << "decoder: " << test.name;
        EXPECT_EQ(verdicts[index] == "valid", test.valid) << "schema: " << test.name << ": " << verdicts[index];
    }
}

// No expected verdicts are written down for these texts. The decoder's answer is the reference,
// and a mismatch prints the URL with the validator's line.
TEST(PlaybackSnapshotSchema, TheSchemaTakesTheURLsTheDecoderTakes) {
    const std::vector<std::string> urls = urlTexts();
    std::vector<std::string> documents;
    // The URL is the one thing that varies in an otherwise valid document, so a refusal by either
    // side comes from artworkURL.
    for (const std::string& url : urls) documents.push_back(withKey("artworkURL", jsonString(url)));
    const std::vector<std::string> verdicts = schemaVerdicts(documents);
    ASSERT_EQ(verdicts.size(), urls.size());
    int accepted = 0;
    for (std::size_t index = 0; index < urls.size(); ++index) {
        const bool decoded = decodes(documents[index]);
        accepted += decoded ? 1 : 0;
        EXPECT_EQ(verdicts[index] == "valid", decoded) << "\"" << urls[index] << "\": " << verdicts[index];
    }
    // Both verdicts occur often, or agreement would mean little.
    EXPECT_GT(accepted, static_cast<int>(urls.size() / 10));
    // For 5400 texts the bounds are more than 540 and fewer than 4860 accepted. The multiplication
    // has to come before the division, as 9 / 10 in integers is 0.
    EXPECT_LT(accepted, static_cast<int>(urls.size() * 9 / 10));
}

}  // namespace
}  // namespace orvel
