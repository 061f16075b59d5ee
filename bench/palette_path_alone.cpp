// The palette command's path in a process that links nothing else: stream the file through the
// cache, print the JSON line. run_palette_comparison.sh builds it to tell the memory of the path
// itself from that of the libraries orvel-widgets loads for its other commands.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "artwork/artwork_palette_cache.h"
#include "artwork/artwork_palette_json.h"
#include "platform/image/image_stream.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: palette_path_alone FILE\n", stderr);
        return 2;
    }
    const int descriptor = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        std::fprintf(stderr, "palette_path_alone: cannot read %s\n", argv[1]);
        return 2;
    }
    orvel::platform::ImageStream stream(descriptor);
    const std::optional<orvel::ArtworkPalette> palette = orvel::cachedArtworkPalette(stream);
    ::close(descriptor);
    std::puts(palette ? orvel::encodeArtworkPalette(*palette).c_str() : "null");
    return 0;
}
