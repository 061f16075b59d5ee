// The palette command's path in a process that links nothing else: read the file, ask the cache,
// print the JSON line. run_palette_comparison.sh builds it to tell the memory of the path itself
// from that of the libraries orvel-widgets loads for its other commands.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "artwork/artwork_palette_cache.h"
#include "artwork/artwork_palette_json.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: palette_path_alone FILE\n", stderr);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "palette_path_alone: cannot read %s\n", argv[1]);
        return 2;
    }
    const std::optional<orvel::platform::Bytes> bytes(std::in_place, std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    const std::optional<orvel::ArtworkPalette> palette = orvel::cachedArtworkPalette(bytes);
    std::puts(palette ? orvel::encodeArtworkPalette(*palette).c_str() : "null");
    return 0;
}
