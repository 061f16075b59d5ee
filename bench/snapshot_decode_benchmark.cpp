// Decoding a realistic snapshot (a 640×640 JPEG as artwork, eight queue items with 64×64
// thumbnails, about 250 KB of JSON) with our reader, beside the same strict decoding written with
// nlohmann::json, and beside the floor: copying the bytes and Base64-decoding the payloads alone.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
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
    static const Bytes text = [] {
        return *orvel::encodePlaybackSnapshot(
            orvel::bench::snapshotOfAbout250KB(orvel::Date::fromSecondsSinceReferenceDate(787654321.125)));
    }();
    return text;
}

// The same rules as ours, written the way one would with nlohmann::json.
namespace yardstick {

using nlohmann::json;

bool readString(const json& object, const char* key, std::string& output) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return false;
    output = found->get_ref<const std::string&>();
    return true;
}

bool readOptionalString(const json& object, const char* key, std::optional<std::string>& output) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return true;
    if (!found->is_string()) return false;
    output = found->get_ref<const std::string&>();
    return true;
}

bool readOptionalURL(const json& object, const char* key, std::optional<std::string>& output) {
    return readOptionalString(object, key, output) && (!output || orvel::isValidURLReference(*output));
}

std::optional<std::int64_t> wholeNumber(const json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_float()) {
        double number = value.get<double>();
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
    output = orvel::decodeBase64(found->get_ref<const std::string&>());
    return output.has_value();
}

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
    json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    PlaybackSnapshot snapshot;
    auto updatedAt = document.find("updatedAt");
    if (updatedAt == document.end() || !updatedAt->is_number()) return std::nullopt;
    snapshot.updatedAt = orvel::Date::fromSecondsSinceReferenceDate(updatedAt->get<double>());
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
    if (repeatMode != document.end() && !repeatMode->is_null()) {
        PlaybackSnapshot::RepeatMode value;
        if (!readEnumeration(document, "repeatMode", value)) return std::nullopt;
        snapshot.repeatMode = value;
    }
    if (!readOptionalBoolean(document, "shuffle", snapshot.shuffle)) return std::nullopt;
    return snapshot;
}

}  // namespace yardstick

void checkDecoders() {
    static const bool checked = [] {
        const Bytes& text = documentText();
        std::optional<PlaybackSnapshot> ours = orvel::decodePlaybackSnapshot(text);
        std::optional<PlaybackSnapshot> theirs = yardstick::decode(text);
        if (!ours || !theirs || !(*ours == *theirs)) {
            std::fprintf(stderr, "snapshot_decode_benchmark: the decoders disagree\n");
            std::exit(1);
        }
        return true;
    }();
    (void)checked;
}

void BM_SnapshotDecode(benchmark::State& state) {
    checkDecoders();
    const Bytes& text = documentText();
    for (auto _ : state) {
        std::optional<PlaybackSnapshot> snapshot = orvel::decodePlaybackSnapshot(text);
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["documentBytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_SnapshotDecode);

void BM_SnapshotDecodeNlohmann(benchmark::State& state) {
    checkDecoders();
    const Bytes& text = documentText();
    for (auto _ : state) {
        std::optional<PlaybackSnapshot> snapshot = yardstick::decode(text);
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SnapshotDecodeNlohmann);

// The same document as some encoders write it, with every "/" escaped as "\/" (all of them lie
// inside strings): the reader's slow path, which unescapes the Base64 text before decoding it.
void BM_SnapshotDecodeEscapedSlashes(benchmark::State& state) {
    Bytes text;
    for (std::uint8_t byte : documentText()) {
        if (byte == '/') text.push_back('\\');
        text.push_back(byte);
    }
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
    for (std::string_view key : {"\"artworkData\":\"", "\"thumbnailData\":\""}) {
        for (std::size_t at = document.find(key); at != std::string_view::npos; at = document.find(key, at + 1)) {
            std::size_t start = at + key.size();
            payloads.emplace_back(start, document.find('"', start) - start);
        }
    }
    if (payloads.size() != 9) std::exit(1);
    for (auto _ : state) {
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

}  // namespace

BENCHMARK_MAIN();
