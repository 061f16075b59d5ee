// orvel-widgets palette FILE|-: the artwork palette of an image file (or of standard input).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/widgets/widgets_commands.h"
#include "artwork/artwork_palette_cache.h"
#include "artwork/artwork_palette_json.h"
#include "platform/image/image_stream.h"

namespace orvel::app {

int runPaletteCommand(std::string_view, Arguments arguments) {
    if (arguments.size() != 1) return usageError("usage: palette FILE|-");
    const std::string path(arguments.front());
    const std::string name = path == "-" ? "standard input" : path;
    // The picture is decoded as it is read, so a large file never sits in memory whole.
    const int descriptor = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return usageError("cannot read " + name + ": " + std::strerror(errno));
    platform::ImageStream stream(descriptor);
    const std::optional<ArtworkPalette> palette = cachedArtworkPalette(stream);
    if (descriptor != STDIN_FILENO) ::close(descriptor);
    if (stream.state() == platform::ImageStreamState::failed) {
        return usageError("cannot read " + name + ": " + std::strerror(stream.readError()));
    }
    const std::string line = palette ? encodeArtworkPalette(*palette) : "null";
    std::printf("%s\n", line.c_str());
    return 0;
}

}  // namespace orvel::app
