#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app/host_mpris/mpris_artwork_cache.h"
#include "platform/system/bytes.h"

typedef struct _GCancellable GCancellable;

// Running the artwork pipeline for one URL in a child process (`orvel-host mpris-artwork`), so that
// its memory and the libraries it loads never become the bridge's. On the thread-default main
// context; nothing here waits.
namespace orvel::app::mpris {

// The child's own fetch gives up after its timeout; this covers the decoding too, and a child stuck on a file.
inline constexpr std::chrono::milliseconds artworkChildTimeout{10000};

using ArtworkHandler = std::function<void(std::optional<platform::Bytes>)>;

// Starts the child for `url` and later calls `finished`, always from the main context and once, with
// the prepared picture; with nothing when the child could not start, found nothing usable, wrote more
// than preparedArtworkMaximumBytes or ran past the timeout (it is then killed). Once `cancellable` is
// cancelled the child is killed and `finished` never called.
void fetchArtworkInChild(std::string url, ArtworkKind kind, GCancellable* cancellable, ArtworkHandler finished);

}  // namespace orvel::app::mpris
