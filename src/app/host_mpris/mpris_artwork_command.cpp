/*
 * Turns one artwork URL from stdin into one prepared picture on stdout, in a straight line: check
 * the kind, read the URL, fetch the bytes, scale them to the side that the kind allows, write. A
 * failing step ends the run with its exit status, and stdout is not touched before the last step.
 */
#include "app/host_mpris/mpris_artwork_command.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "app/host_mpris/mpris_artwork.h"
#include "app/host_mpris/mpris_artwork_cache.h"

namespace orvel::app {
namespace {

constexpr int noArtworkExitStatus = 1;

// The limit is tested before the append, so input of exactly `limit` bytes passes and one byte
// more gives nullopt. Empty input gives an empty string, not an error.
std::optional<std::string> readStandardInput(std::size_t limit) {
    std::string text;
    char buffer[64 * 1024];
    while (true) {
        ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) return text;
        if (text.size() + static_cast<std::size_t>(count) > limit) return std::nullopt;
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

bool writeStandardOutput(const platform::Bytes& bytes) {
    std::size_t written = 0;
    // A pipe may take less than it is offered; the loop goes on from `written` until the rest is
    // out.
    while (written < bytes.size()) {
        ssize_t count = write(STDOUT_FILENO, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace

int runMprisArtworkCommand(std::string_view, Arguments arguments) {
    if (arguments.size() != 1) return usageError("usage: orvel-host mpris-artwork cover|thumbnail < URL");
    std::optional<mpris::ArtworkKind> kind = platform::fromRawValue<mpris::ArtworkKind>(arguments.front());
    if (!kind) return usageError(std::string("unknown artwork kind \"").append(arguments.front()).append("\""));
    std::optional<std::string> url = readStandardInput(mpris::artworkURLMaximumBytes);
    if (!url) return usageError("cannot read the URL from stdin, or it is longer than the limit");
    std::optional<platform::Bytes> bytes = mpris::fetchArtworkBytes(*url);
    if (!bytes) return noArtworkExitStatus;
    std::optional<platform::Bytes> prepared = mpris::preparedArtwork(
        *bytes, *kind == mpris::ArtworkKind::cover ? mpris::coverMaximumSide : mpris::thumbnailMaximumSide);
    // The parent kills a child whose output passes this same maximum, so a larger picture ends
    // here as no artwork.
    if (!prepared || prepared->size() > mpris::preparedArtworkMaximumBytes) return noArtworkExitStatus;
    return writeStandardOutput(*prepared) ? 0 : noArtworkExitStatus;
}

}  // namespace orvel::app
