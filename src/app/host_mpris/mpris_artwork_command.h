#pragma once
#include "app/command_line/command_line.h"

namespace orvel::app {

// `orvel-host mpris-artwork cover|thumbnail`: the bridge's child for one picture. Reads the artwork URL
// on stdin (an inline data: URL can be megabytes, too long for an argument), fetches it within the
// fetch limits and writes the picture prepared for the snapshot (preparedArtwork) on stdout. Exit 0
// with the picture; 1, writing nothing, when there is no usable artwork at the URL; 2 on a usage error.
int runMprisArtworkCommand(std::string_view command, Arguments arguments);

}  // namespace orvel::app
