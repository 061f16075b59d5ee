// Decoding a realistic snapshot (a 640×640 JPEG as artwork, eight queue items with 64×64
// thumbnails, about 250 KB of JSON) with our reader, beside the same strict decoding written with
// nlohmann::json and with simdjson's on-demand API, and beside the floor: copying the bytes and
// Base64-decoding the payloads alone. The decoders also run on the snapshot without artwork
// (about 1.8 KB) and with a 1600×1600 artwork (about 1.8 MB): the benchmark's argument.
//
// simdjson on-demand checks only what is read: it neither rejects duplicate keys nor validates
// the parts of the document the decoder skips, so it does less than the other two. It is built
// for this machine's instruction set (its on-demand kernels are chosen when compiling).
//
//   snapshot_decode_benchmark --decodes ours|simdjson SIZE N   decodes the document of that size
//       (0, 1 or 2) N times in decodeMany() and exits: for counting a decode's instructions, e.g.
//       bench/snapshot_decode_instructions.sh BUILD_DIR
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <simdjson.h>
#include <string>
#include <vector>

#include "platform/system/base64.h"
#include "platform/system/raw_value.h"
#include "shared/playback_snapshot.h"
#include "realistic_snapshot.h"
#include "shared/url_reference.h"

namespace {

using orvel::Bytes;
using orvel::PlaybackSnapshot;

// The artwork quality whose document comes nearest 250 KB.
const Bytes& documentText() {
    // Built on the first call and kept for the life of the process, so later calls cost only a
    // check and the returned reference stays valid. The date is fixed rather than read from the
    // clock, and its fraction, one eighth, is exact in a double.
    static const Bytes text = [] {
        return *orvel::encodePlaybackSnapshot(
            orvel::bench::snapshotOfAbout250KB(orvel::Date::fromSecondsSinceReferenceDate(787654321.125)));
    }();
    return text;
}

// These values serve both as the benchmarks' argument and as SIZE on the command line. The
// enumeration is unscoped so that they convert by themselves to the integers that Arg() and
// documentText(size) take.
enum DocumentSize { small = 0, realistic = 1, large = 2 };

// The first call builds both the small and the large document, whichever size it asks for, so it
// must come before a timing loop. A size other than 0 or 2 gets the realistic document.
const Bytes& documentText(std::int64_t size) {
    static const Bytes smallText = *orvel::encodePlaybackSnapshot(
        orvel::bench::snapshotWithoutArtwork(orvel::Date::fromSecondsSinceReferenceDate(787654321.125)));
    static const Bytes largeText = [] {
        PlaybackSnapshot snapshot =
            orvel::bench::realisticSnapshot(90, orvel::Date::fromSecondsSinceReferenceDate(787654321.125));
        // Only the artwork is replaced: the text fields and the queue stay those of the realistic
        // snapshot, so the growth in the document comes from one long Base64 string.
        snapshot.artworkData = orvel::bench::photoLikeJpeg(1600, 90, 7);
        return *orvel::encodePlaybackSnapshot(snapshot);
    }();
    if (size == small) return smallText;
    if (size == large) return largeText;
    return documentText();
}

// The same rules as ours, written the way one would with nlohmann::json.
namespace yardstick {

using nlohmann::json;

// For a required field: a missing key, a null or another type fails, and the output is then left
// as it was.
bool readString(const json& object, const char* key, std::string& output) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return false;
    output = found->get_ref<const std::string&>();
    return true;
}

// A missing key and a null both succeed and leave the output alone, so it stays empty in a
// snapshot that was just constructed. A value of another type fails, which in turn rejects the
// whole document.
bool readOptionalString(const json& object, const char* key, std::optional<std::string>& output) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return true;
    if (!found->is_string()) return false;
    output = found->get_ref<const std::string&>();
    return true;
}

// The URL check runs only on a string that was really there; an absent URL passes.
bool readOptionalURL(const json& object, const char* key, std::optional<std::string>& output) {
    return readOptionalString(object, key, output) && (!output || orvel::isValidURLReference(*output));
}

std::optional<std::int64_t> wholeNumber(const json& value) {
    // nlohmann::json counts unsigned numbers as integers too, and its parser stores every
    // non-negative integer as unsigned. The second test therefore leaves only negative numbers
    // from a parsed document here, and these already fit the signed type.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        // The upper half of the unsigned range has no signed counterpart: 9223372036854775807
        // passes, while 9223372036854775808 is refused instead of wrapping to a negative number.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_float()) {
        double number = value.get<double>();
        // A float counts when its value is whole: 3.0 gives 3, 2.5 is refused. The bound is 2^63
        // once rounded to a double. The lower end, -2^63, is itself a valid 64-bit integer, hence
        // the strict comparison; the upper end is one past the largest, hence >=. Without the
        // range test the cast below would be undefined.
        if (std::trunc(number) != number || number < -9.2233720368547758e18 || number >= 9.2233720368547758e18) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

bool readOptionalInteger(const json& object, const char* key, std::optional<std::int64_t>& output) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return true;
    // A value that is present but not a whole number in range leaves the output empty, and that is
    // what reports the failure; absence has already returned true above.
    output = wholeNumber(*found);
    return output.has_value();
}

bool readBoolean(const json& object, const char* key, bool& output) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_boolean()) return false;
    output = found->get<bool>();
    return true;
}

bool readOptionalBoolean(const json& object, const char* key, std::optional<bool>& output) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return true;
    if (!found->is_boolean()) return false;
    output = found->get<bool>();
    return true;
}

bool readOptionalBytes(const json& object, const char* key, std::optional<Bytes>& output) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return true;
    if (!found->is_string()) return false;
    // get_ref hands over the string held by the parsed document, which spares a copy of what may
    // be more than a megabyte of Base64. Text that cannot be decoded fails the field rather than
    // leaving it out.
    output = orvel::decodeBase64(found->get_ref<const std::string&>());
    return output.has_value();
}

// The field is required here, unlike in the simdjson version below: a missing key, a null or a
// text that names no value of E returns false, and the output changes only on success.
template <typename E>
bool readEnumeration(const json& object, const char* key, E& output) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return false;
    std::optional<E> value = orvel::platform::fromRawValue<E>(found->get_ref<const std::string&>());
    if (!value) return false;
    output = *value;
    return true;
}

std::optional<PlaybackSnapshot> decode(const Bytes& text) {
    // The null pointer means no parser callback, and false turns exceptions off: malformed text
    // then yields a discarded value, which the next line tests for. The whole document is parsed
    // into a tree before any field is read.
    json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    PlaybackSnapshot snapshot;
    auto updatedAt = document.find("updatedAt");
    // Any JSON number will do, so a date written without a fraction is accepted and converted to a
    // double.
    if (updatedAt == document.end() || !updatedAt->is_number()) return std::nullopt;
    snapshot.updatedAt = orvel::Date::fromSecondsSinceReferenceDate(updatedAt->get<double>());
    // The chain stops at the first field that fails. The fields already filled in do not matter
    // then, since the half-filled snapshot is dropped and nothing is returned.
    bool decoded = readEnumeration(document, "state", snapshot.state) && readString(document, "title", snapshot.title) &&
                   readString(document, "artist", snapshot.artist) && readString(document, "album", snapshot.album) &&
                   readOptionalString(document, "playlistName", snapshot.playlistName) &&
                   readOptionalURL(document, "artworkURL", snapshot.artworkURL) &&
                   readOptionalString(document, "artworkCacheKey", snapshot.artworkCacheKey) &&
                   readOptionalBytes(document, "artworkData", snapshot.artworkData) &&
                   readOptionalInteger(document, "progressMs", snapshot.progressMs) &&
                   readOptionalInteger(document, "durationMs", snapshot.durationMs) &&
                   readOptionalString(document, "itemURI", snapshot.itemURI) &&
                   readOptionalBoolean(document, "isSaved", snapshot.isSaved);
    if (!decoded) return std::nullopt;
    auto device = document.find("device");
    // No device is a valid state, but a device that is present must be complete: one bad field
    // rejects the whole snapshot instead of dropping the device.
    if (device != document.end() && !device->is_null()) {
        if (!device->is_object()) return std::nullopt;
        PlaybackSnapshot::Device value;
        if (!readOptionalString(*device, "id", value.id) || !readString(*device, "name", value.name) ||
            !readString(*device, "type", value.type) || !readBoolean(*device, "supportsVolume", value.supportsVolume) ||
            !readOptionalInteger(*device, "volumePercent", value.volumePercent)) {
            return std::nullopt;
        }
        snapshot.device = std::move(value);
    }
    auto upNext = document.find("upNext");
    // Unlike the device, the queue must be present and must be an array, though it may be empty. A
    // single bad item rejects the document; good ones keep their order.
    if (upNext == document.end() || !upNext->is_array()) return std::nullopt;
    for (const json& element : *upNext) {
        if (!element.is_object()) return std::nullopt;
        PlaybackSnapshot::QueueItem item;
        if (!readString(element, "id", item.id) || !readString(element, "title", item.title) ||
            !readString(element, "subtitle", item.subtitle) || !readOptionalURL(element, "artworkURL", item.artworkURL) ||
            !readOptionalURL(element, "thumbnailURL", item.thumbnailURL) ||
            !readOptionalBytes(element, "thumbnailData", item.thumbnailData)) {
            return std::nullopt;
        }
        snapshot.upNext.push_back(std::move(item));
    }
    auto repeatMode = document.find("repeatMode");
    // The test for missing and null is made here because readEnumeration would treat both as
    // failures. An unknown mode still rejects the document.
    if (repeatMode != document.end() && !repeatMode->is_null()) {
        PlaybackSnapshot::RepeatMode value;
        if (!readEnumeration(document, "repeatMode", value)) return std::nullopt;
        snapshot.repeatMode = value;
    }
    if (!readOptionalBoolean(document, "shuffle", snapshot.shuffle)) return std::nullopt;
    return snapshot;
}

}  // namespace yardstick

// The same rules again with simdjson's on-demand API, fields looked up in any order.
namespace ondemand {

using simdjson::ondemand::json_type;
using simdjson::ondemand::object;
using simdjson::ondemand::value;

// The field, or nothing when it is missing or null; an error other than a missing field fails.
bool field(object& parent, const char* key, std::optional<value>& output) {
    output.reset();
    auto found = parent.find_field_unordered(key);
    // This error has to be told apart before the value is taken: it alone means absence. Any other
    // error met during the search, such as broken JSON, stays in the result and comes out of get()
    // below.
    if (found.error() == simdjson::NO_SUCH_FIELD) return true;
    value result;
    if (std::move(found).get(result) != simdjson::SUCCESS) return false;
    bool isNull = false;
    if (result.is_null().get(isNull) != simdjson::SUCCESS) return false;
    if (!isNull) output = result;
    return true;
}

bool readString(object& parent, const char* key, std::string& output) {
    std::optional<value> found;
    std::string_view text;
    // The view points into the parser's own buffer, where simdjson writes the unescaped text, and
    // holds only until that parser starts on another document. The assignment below copies it, so
    // the snapshot can outlive the parse.
    if (!field(parent, key, found) || !found || found->get_string().get(text) != simdjson::SUCCESS) return false;
    output = text;
    return true;
}

bool readOptionalString(object& parent, const char* key, std::optional<std::string>& output) {
    std::optional<value> found;
    if (!field(parent, key, found)) return false;
    if (!found) return true;
    std::string_view text;
    if (found->get_string().get(text) != simdjson::SUCCESS) return false;
    output = std::string(text);
    return true;
}

bool readOptionalURL(object& parent, const char* key, std::optional<std::string>& output) {
    return readOptionalString(parent, key, output) && (!output || orvel::isValidURLReference(*output));
}

bool readOptionalInteger(object& parent, const char* key, std::optional<std::int64_t>& output) {
    std::optional<value> found;
    if (!field(parent, key, found)) return false;
    if (!found) return true;
    std::int64_t number = 0;
    // Plain integers end here. For 3.0 this read fails without consuming the value, so it can be
    // read again as a double, giving 3. The integer 9223372036854775808 also fails here, becomes
    // 2^63 as a double and is refused by the range test, as in the nlohmann version.
    if (found->get_int64().get(number) == simdjson::SUCCESS) {
        output = number;
        return true;
    }
    double real = 0;
    if (found->get_double().get(real) != simdjson::SUCCESS || std::trunc(real) != real ||
        real < -9.2233720368547758e18 || real >= 9.2233720368547758e18) {
        return false;
    }
    output = static_cast<std::int64_t>(real);
    return true;
}

bool readBoolean(object& parent, const char* key, bool& output) {
    std::optional<value> found;
    // Absence makes field() succeed with nothing found, so the second test is what makes this
    // field required; it also guards the dereference after it.
    return field(parent, key, found) && found && found->get_bool().get(output) == simdjson::SUCCESS;
}

bool readOptionalBoolean(object& parent, const char* key, std::optional<bool>& output) {
    std::optional<value> found;
    if (!field(parent, key, found)) return false;
    if (!found) return true;
    bool flag = false;
    if (found->get_bool().get(flag) != simdjson::SUCCESS) return false;
    output = flag;
    return true;
}

bool readOptionalBytes(object& parent, const char* key, std::optional<Bytes>& output) {
    std::optional<value> found;
    if (!field(parent, key, found)) return false;
    if (!found) return true;
    std::string_view text;
    if (found->get_string().get(text) != simdjson::SUCCESS) return false;
    // The text is already unescaped at this point, and it is decoded from the parser's buffer
    // without a std::string in between.
    output = orvel::decodeBase64(text);
    return output.has_value();
}

// Missing or null succeeds with an empty output, so one function serves both uses: decode() tests
// separately that the required state has a value, and takes the repeat mode as it comes.
template <typename E>
bool readEnumeration(object& parent, const char* key, std::optional<E>& output) {
    std::optional<std::string> text;
    if (!readOptionalString(parent, key, text)) return false;
    if (!text) return true;
    output = orvel::platform::fromRawValue<E>(*text);
    return output.has_value();
}

std::optional<PlaybackSnapshot> decode(const simdjson::padded_string& text) {
    // The parser keeps its buffers from one call to the next, so after the first document of a
    // given size no new ones are needed. It serves one document at a time, and the objects and
    // values below point into it and into the input; only the snapshot, which owns its data,
    // leaves this function.
    thread_local simdjson::ondemand::parser parser;
    simdjson::ondemand::document document;
    object root;
    // iterate() only locates the structure of the text. Values are parsed as they are asked for,
    // so an error inside one can surface at any later read, and every read below checks its
    // result.
    if (parser.iterate(text).get(document) != simdjson::SUCCESS || document.get_object().get(root) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    PlaybackSnapshot snapshot;
    double updatedAt = 0;
    // The errors pass along the chain, so a missing key, a null and a value of the wrong type all
    // end up in this one comparison.
    if (root.find_field_unordered("updatedAt").get_double().get(updatedAt) != simdjson::SUCCESS) return std::nullopt;
    snapshot.updatedAt = orvel::Date::fromSecondsSinceReferenceDate(updatedAt);
    std::optional<PlaybackSnapshot::State> playbackState;
    bool decoded = readEnumeration(root, "state", playbackState) && playbackState &&
                   readString(root, "title", snapshot.title) && readString(root, "artist", snapshot.artist) &&
                   readString(root, "album", snapshot.album) &&
                   readOptionalString(root, "playlistName", snapshot.playlistName) &&
                   readOptionalURL(root, "artworkURL", snapshot.artworkURL) &&
                   readOptionalString(root, "artworkCacheKey", snapshot.artworkCacheKey) &&
                   readOptionalBytes(root, "artworkData", snapshot.artworkData) &&
                   readOptionalInteger(root, "progressMs", snapshot.progressMs) &&
                   readOptionalInteger(root, "durationMs", snapshot.durationMs) &&
                   readOptionalString(root, "itemURI", snapshot.itemURI) &&
                   readOptionalBoolean(root, "isSaved", snapshot.isSaved);
    if (!decoded) return std::nullopt;
    // The chain above has already established that there is a value.
    snapshot.state = *playbackState;
    std::optional<value> device;
    if (!field(root, "device", device)) return std::nullopt;
    // On-demand parsing moves a single cursor through the text, so the device's fields are read to
    // the end before the next lookup on the root. Moving a root lookup into this block would
    // disturb the nested object.
    if (device) {
        object deviceObject;
        if (device->get_object().get(deviceObject) != simdjson::SUCCESS) return std::nullopt;
        PlaybackSnapshot::Device entry;
        if (!readOptionalString(deviceObject, "id", entry.id) || !readString(deviceObject, "name", entry.name) ||
            !readString(deviceObject, "type", entry.type) ||
            !readBoolean(deviceObject, "supportsVolume", entry.supportsVolume) ||
            !readOptionalInteger(deviceObject, "volumePercent", entry.volumePercent)) {
            return std::nullopt;
        }
        snapshot.device = std::move(entry);
    }
    simdjson::ondemand::array upNext;
    if (root.find_field_unordered("upNext").get_array().get(upNext) != simdjson::SUCCESS) return std::nullopt;
    // Each element arrives as a result that may carry an error, so a fault in the array itself
    // also fails at get_object(). The items are copied out in this pass, before the cursor goes on
    // to the remaining root fields.
    for (auto element : upNext) {
        object itemObject;
        if (element.get_object().get(itemObject) != simdjson::SUCCESS) return std::nullopt;
        PlaybackSnapshot::QueueItem item;
        if (!readString(itemObject, "id", item.id) || !readString(itemObject, "title", item.title) ||
            !readString(itemObject, "subtitle", item.subtitle) ||
            !readOptionalURL(itemObject, "artworkURL", item.artworkURL) ||
            !readOptionalURL(itemObject, "thumbnailURL", item.thumbnailURL) ||
            !readOptionalBytes(itemObject, "thumbnailData", item.thumbnailData)) {
            return std::nullopt;
        }
        snapshot.upNext.push_back(std::move(item));
    }
    std::optional<PlaybackSnapshot::RepeatMode> repeatMode;
    if (!readEnumeration(root, "repeatMode", repeatMode)) return std::nullopt;
    snapshot.repeatMode = repeatMode;
    if (!readOptionalBoolean(root, "shuffle", snapshot.shuffle)) return std::nullopt;
    return snapshot;
}

}  // namespace ondemand

// Runs once per process, from whichever benchmark calls it first and before its timing loop; it
// also builds all three documents there. When a decoder fails or differs, the program exits with 1
// so that no timings are reported for decoders that do different work.
void checkDecoders() {
    static const bool checked = [] {
        for (std::int64_t size : {small, realistic, large}) {
            const Bytes& text = documentText(size);
            std::optional<PlaybackSnapshot> ours = orvel::decodePlaybackSnapshot(text);
            std::optional<PlaybackSnapshot> theirs = yardstick::decode(text);
            // The padded copy is a temporary that lasts until the end of this statement, which is
            // enough because the decoded snapshot keeps no views into it.
            std::optional<PlaybackSnapshot> onDemand =
                ondemand::decode(simdjson::padded_string(reinterpret_cast<const char*>(text.data()), text.size()));
            // The tests for a value come first, so the dereferences are reached only when all
            // three succeeded. Comparing two of them with ours covers all three.
            if (!ours || !theirs || !onDemand || !(*ours == *theirs) || !(*ours == *onDemand)) {
                std::fprintf(stderr, "snapshot_decode_benchmark: the decoders disagree on the %zu-byte document\n",
                             text.size());
                std::exit(1);
            }
        }
        return true;
    }();
    (void)checked;
}

void BM_SnapshotDecode(benchmark::State& state) {
    checkDecoders();
    // Fetched before the loop, so the time to build the document is not measured.
    const Bytes& text = documentText(state.range(0));
    for (auto _ : state) {
        // Declared inside the loop, so freeing the snapshot's strings and image bytes is part of
        // the measured time.
        std::optional<PlaybackSnapshot> snapshot = orvel::decodePlaybackSnapshot(text);
        benchmark::DoNotOptimize(snapshot);
    }
    // The rate is in bytes of JSON read, not of decoded data, so that it compares directly with
    // the other decoders on the same document.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["documentBytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_SnapshotDecode)->Arg(small)->Arg(realistic)->Arg(large);

void BM_SnapshotDecodeNlohmann(benchmark::State& state) {
    checkDecoders();
    const Bytes& text = documentText(state.range(0));
    for (auto _ : state) {
        std::optional<PlaybackSnapshot> snapshot = yardstick::decode(text);
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SnapshotDecodeNlohmann)->Arg(small)->Arg(realistic)->Arg(large);

// Copying the bytes into simdjson's padded buffer is part of its work: ours reads them in place.
void BM_SnapshotDecodeSimdjsonOnDemand(benchmark::State& state) {
    checkDecoders();
    const Bytes& text = documentText(state.range(0));
    for (auto _ : state) {
        simdjson::padded_string padded(reinterpret_cast<const char*>(text.data()), text.size());
        std::optional<PlaybackSnapshot> snapshot = ondemand::decode(padded);
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SnapshotDecodeSimdjsonOnDemand)->Arg(small)->Arg(realistic)->Arg(large);

// The same document as some encoders write it, with every "/" escaped as "\/" (all of them lie
// inside strings): the reader's slow path, which unescapes the Base64 text before decoding it.
void BM_SnapshotDecodeEscapedSlashes(benchmark::State& state) {
    // Every slash adds one byte: a/b becomes a\/b. The text is therefore longer than the realistic
    // document, which the documentBytes counter shows.
    Bytes text;
    for (std::uint8_t byte : documentText()) {
        if (byte == '/') text.push_back('\\');
        text.push_back(byte);
    }
    // Escaping must not change what is decoded; a difference from the plain document ends the
    // program before anything is timed.
    if (!(orvel::decodePlaybackSnapshot(text) == orvel::decodePlaybackSnapshot(documentText()))) std::exit(1);
    for (auto _ : state) {
        std::optional<PlaybackSnapshot> snapshot = orvel::decodePlaybackSnapshot(text);
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["documentBytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_SnapshotDecodeEscapedSlashes);

// The least any decoder must do: take its own copy of the bytes and decode every Base64 payload.
void BM_SnapshotDecodeFloor(benchmark::State& state) {
    const Bytes& text = documentText();
    std::string_view document(reinterpret_cast<const char*>(text.data()), text.size());
    std::vector<std::pair<std::size_t, std::size_t>> payloads;  // offset and length in the document
    // The keys include the colon and the opening quote, so they match only JSON written without
    // spaces, and a null payload is passed over. For the first key, 15 characters long, a match at
    // offset 100 puts the payload at 115; with the closing quote at 135, its length is 20. Base64
    // contains no quote, so the next one always ends the payload.
    for (std::string_view key : {"\"artworkData\":\"", "\"thumbnailData\":\""}) {
        for (std::size_t at = document.find(key); at != std::string_view::npos; at = document.find(key, at + 1)) {
            std::size_t start = at + key.size();
            payloads.emplace_back(start, document.find('"', start) - start);
        }
    }
    // One artwork and eight thumbnails. With any other number the search has missed a payload or
    // found too many, and the floor would be wrong.
    if (payloads.size() != 9) std::exit(1);
    for (auto _ : state) {
        // The copy has the same layout as the original, so the offsets found before the loop apply
        // to it and the search is not timed.
        Bytes copy(text);
        std::string_view copied(reinterpret_cast<const char*>(copy.data()), copy.size());
        for (const auto& [offset, length] : payloads) {
            std::optional<Bytes> bytes = orvel::decodeBase64(copied.substr(offset, length));
            benchmark::DoNotOptimize(bytes);
        }
        benchmark::DoNotOptimize(copy);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SnapshotDecodeFloor);

// Not inlined, so that callgrind can count just the decodes; simdjson's copy into its padded
// buffer is counted with it, as in its benchmark.
[[gnu::noinline]] std::size_t decodeMany(bool simdjson, const Bytes& text, long count) {
    // Counting the successes lets main() check that every decode worked, and makes use of each
    // result.
    std::size_t decoded = 0;
    for (long index = 0; index < count; ++index) {
        if (simdjson) {
            // The parameter shares its name with the library's namespace, but a name before :: is
            // never looked up as a variable, so this still means the library.
            simdjson::padded_string padded(reinterpret_cast<const char*>(text.data()), text.size());
            decoded += ondemand::decode(padded).has_value() ? 1 : 0;
        } else {
            decoded += orvel::decodePlaybackSnapshot(text).has_value() ? 1 : 0;
        }
    }
    return decoded;
}

}  // namespace

int main(int argc, char** argv) {
    // Only this exact form is taken here; anything else goes on to the benchmark library. The
    // comparison in checkDecoders() does not run in this mode.
    if (argc == 5 && std::strcmp(argv[1], "--decodes") == 0) {
        // Any word other than simdjson selects our decoder.
        const bool simdjson = std::strcmp(argv[2], "simdjson") == 0;
        const Bytes& text = documentText(std::atol(argv[3]));
        const long count = std::atol(argv[4]);
        // This call goes through the same function as the measured ones, so an instruction count
        // taken over decodeMany() covers N + 1 decodes: 101 when N is 100.
        decodeMany(simdjson, text, 1);  // simdjson's parser allocated, both warm
        const std::size_t decoded = decodeMany(simdjson, text, count);
        std::printf("%zu of %ld decodes of %zu bytes\n", decoded, count, text.size());
        // The exit status tells a calling script whether every decode succeeded.
        return decoded == static_cast<std::size_t>(count) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    // Initialize() has removed the flags it knows from argv, so whatever is left is unknown and
    // stops the run; the order of the two calls matters.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
