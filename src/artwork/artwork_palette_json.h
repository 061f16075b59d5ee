#pragma once
#include <string>

#include "artwork/artwork_palette.h"

namespace orvel {

// {"primary":{"red":…,"green":…,"blue":…},"secondary":{…}} on one line, numbers in their
// shortest text that reads back to the same double.
std::string encodeArtworkPalette(const ArtworkPalette& palette);

}  // namespace orvel
