#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "artwork/artwork_palette.h"

namespace orvel {

// {"primary":{"red":…,"green":…,"blue":…},"secondary":{…}} on one line, numbers in their
// shortest text that reads back to the same double.
std::string encodeArtworkPalette(const ArtworkPalette& palette);
// Strict: both colours and all three channels must be present as numbers; other keys are ignored.
std::optional<ArtworkPalette> decodeArtworkPalette(std::string_view json);

}  // namespace orvel
