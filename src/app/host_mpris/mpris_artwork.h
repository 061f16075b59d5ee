#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/host_mpris/mpris_artwork_cache.h"
#include "platform/system/bytes.h"

// Getting a player's artwork (mpris:artUrl) into a form the widget can show cheaply. These run in
// the bridge's child (orvel-host mpris-artwork): a file read or an HTTP fetch may take seconds, and a
// large cover megabytes while decoded.
namespace orvel::app::mpris {

// The longest URL the child takes: a data: URL of a picture at the fetch limit, in base64.
inline constexpr std::size_t artworkURLMaximumBytes = 16 * 1024 * 1024;
// The most a prepared picture may take; it is kept in the bridge and written into the snapshot.
inline constexpr std::size_t preparedArtworkMaximumBytes = 2 * 1024 * 1024;

struct ArtworkFetchLimits {
    std::size_t maximumBytes = 10 * 1024 * 1024;
    std::chrono::milliseconds timeout{5000};
    std::chrono::milliseconds connectTimeout{3000};
};

// The bytes at a file://, http:// or https:// URL, or of a base64 data: URL: nothing when the URL has another scheme, the
// file is not a regular file, the server answers other than 200, redirects to another scheme,
// does not finish within the timeout, or sends more than the limit.
std::optional<platform::Bytes> fetchArtworkBytes(std::string_view url, const ArtworkFetchLimits& limits = {});

// The picture in `bytes` with both sides at most `maximumSide`: an image already that small as it
// is, a larger one decoded, scaled down (aspect ratio kept) and encoded as JPEG. A small picture in a
// file of more than a byte a pixel of the largest side squared (padding, metadata, a lossless
// photograph) is encoded as JPEG too, so what the bridge keeps stays small. Nothing when the bytes
// are not an image the widget can decode.
std::optional<platform::Bytes> preparedArtwork(std::span<const std::uint8_t> bytes, int maximumSide);

}  // namespace orvel::app::mpris
