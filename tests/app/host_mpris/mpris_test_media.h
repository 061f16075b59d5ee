#pragma once
#include <filesystem>

namespace orvel::testing {

// Three 20-second MP3s in `folder`, track1.mp3 to track3.mp3, titled "Song 1" to "Song 3" by
// "Artist 1" to "Artist 3" on "The Album"; the first has its cover embedded, and a 1600 × 1600
// cover.jpg lies beside them (which mpv's MPRIS plugin offers as mpris:artUrl).
void makeTracks(const std::filesystem::path& folder);

}  // namespace orvel::testing
