// orvel-widgets palette FILE|-: the artwork palette of an image file (or of standard input).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/widgets/widgets_commands.h"
#include "artwork/artwork_palette_cache.h"
#include "artwork/artwork_palette_json.h"

namespace orvel::app {
namespace {

// The whole stream, or nothing with errno set when a read fails.
std::optional<platform::Bytes> readStream(std::FILE* stream) {
    // Collects binary data as it comes, so zero bytes in an image are kept.
    platform::Bytes bytes;
    unsigned char chunk[65536];
    for (;;) {
        const std::size_t count = std::fread(chunk, 1, sizeof chunk, stream);
        // Appended before the length is tested, so the last, partial chunk is kept: 150000 bytes
        // arrive as 65536, 65536 and 18928.
        bytes.insert(bytes.end(), chunk, chunk + count);
        if (count < sizeof chunk) break;
    }
    // A short count means either end of file or an error; only ferror tells them apart.
    if (std::ferror(stream)) return std::nullopt;
    return bytes;
}

}  // namespace

int runPaletteCommand(std::string_view, Arguments arguments) {
    if (arguments.size() != 1) return usageError("usage: palette FILE|-");
    const std::string path(arguments.front());
    // Stays empty when fopen fails, so that case and a failed read share the message below, each
    // with its own errno.
    std::optional<platform::Bytes> bytes;
    if (path == "-") {
        bytes = readStream(stdin);
    } else if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        bytes = readStream(file);
        // fclose may change errno, so the read's value is saved and put back for strerror.
        const int readError = errno;
        std::fclose(file);
        errno = readError;
    }
    if (!bytes) {
        const std::string name = path == "-" ? "standard input" : path;
        return usageError("cannot read " + name + ": " + std::strerror(errno));
    }
    const std::optional<ArtworkPalette> palette = cachedArtworkPalette(bytes);
    // Input that yields no palette is still an answer: it prints null and exits with 0.
    const std::string line = palette ? encodeArtworkPalette(*palette) : "null";
    std::printf("%s\n", line.c_str());
    return 0;
}

}  // namespace orvel::app
