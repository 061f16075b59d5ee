#include "app/host_mpris/mpris_artwork.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/http/http_fetch.h"
#include "platform/image/image_source.h"

namespace orvel::app::mpris {
namespace {

constexpr int jpegQuality = 85;

std::optional<platform::Bytes> readFileURL(std::string_view url, const ArtworkFetchLimits& limits) {
    std::string text(url);
    std::unique_ptr<char, decltype(&g_free)> path(g_filename_from_uri(text.c_str(), nullptr, nullptr), g_free);
    if (!path) return std::nullopt;
    int descriptor = open(path.get(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return std::nullopt;
    struct stat status {};
    std::optional<platform::Bytes> result;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uint64_t>(status.st_size) <= limits.maximumBytes) {
        platform::Bytes bytes(static_cast<std::size_t>(status.st_size));
        std::size_t filled = 0;
        while (filled < bytes.size()) {
            ssize_t count = read(descriptor, bytes.data() + filled, bytes.size() - filled);
            if (count <= 0) break;
            filled += static_cast<std::size_t>(count);
        }
        // A file that grew or shrank while read is taken as far as it was read.
        bytes.resize(filled);
        result = std::move(bytes);
    }
    close(descriptor);
    return result;
}

// Players that extract embedded covers hand them over inline, as data:image/...;base64,...
std::optional<platform::Bytes> decodeDataURL(std::string_view url, const ArtworkFetchLimits& limits) {
    std::size_t comma = url.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    std::string_view header = url.substr(0, comma);
    if (header.size() < 7 || header.substr(header.size() - 7) != ";base64") return std::nullopt;
    // Base64 is four characters for three bytes: refuse what would decode beyond the limit.
    if ((url.size() - comma - 1) / 4 * 3 > limits.maximumBytes) return std::nullopt;
    std::string text(url.substr(comma + 1));
    gsize length = 0;
    std::unique_ptr<guchar, decltype(&g_free)> decoded(g_base64_decode(text.c_str(), &length), g_free);
    if (!decoded || length == 0) return std::nullopt;
    return platform::Bytes(decoded.get(), decoded.get() + length);
}

std::optional<platform::Bytes> encodeJpeg(const platform::DecodedImage& image) {
    tjhandle compressor = tjInitCompress();
    if (!compressor) return std::nullopt;
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    // Premultiplied pixels with the alpha left out: transparency comes out over black.
    int status = tjCompress2(compressor, image.pixels.data(), image.width, static_cast<int>(image.stride), image.height,
                             TJPF_RGBX, &jpeg, &jpegSize, TJSAMP_420, jpegQuality, TJFLAG_ACCURATEDCT);
    std::optional<platform::Bytes> result;
    if (status == 0 && jpeg) result = platform::Bytes(jpeg, jpeg + jpegSize);
    tjFree(jpeg);
    tjDestroy(compressor);
    return result;
}

}  // namespace

std::optional<platform::Bytes> fetchArtworkBytes(std::string_view url, const ArtworkFetchLimits& limits) {
    switch (artworkScheme(url)) {
        case ArtworkScheme::file: return readFileURL(url, limits);
        case ArtworkScheme::http:
            return platform::fetchHTTP(url, platform::HTTPFetchOptions{.maximumBytes = limits.maximumBytes,
                                                                        .timeout = limits.timeout,
                                                                        .connectTimeout = limits.connectTimeout,
                                                                        .userAgent = "orvel-host-mpris"});
        case ArtworkScheme::data: return decodeDataURL(url, limits);
        case ArtworkScheme::unsupported: break;
    }
    return std::nullopt;
}

std::optional<platform::Bytes> preparedArtwork(std::span<const std::uint8_t> bytes, int maximumSide) {
    if (maximumSide <= 0) return std::nullopt;
    std::optional<platform::ImageSource> source = platform::createImageSource(bytes);
    if (!source) return std::nullopt;
    // Decoding also proves that the bytes are a picture, not only a header. It reduces as it reads,
    // so a large cover of any format costs memory by its reduced size, not by its own.
    std::optional<platform::DecodedImage> decoded = platform::decodeImageWithin(*source, maximumSide);
    if (!decoded) return std::nullopt;
    const bool smallEnough = source->size.width <= maximumSide && source->size.height <= maximumSide;
    const auto keptBytes = static_cast<std::size_t>(maximumSide) * static_cast<std::size_t>(maximumSide);
    if (smallEnough && bytes.size() <= keptBytes) return platform::Bytes(bytes.begin(), bytes.end());
    return encodeJpeg(*decoded);
}

}  // namespace orvel::app::mpris
