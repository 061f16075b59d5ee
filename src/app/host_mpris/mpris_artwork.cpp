#include "app/host_mpris/mpris_artwork.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/image_decoders.h"
#include "platform/image/image_source.h"

namespace orvel::app::mpris {
namespace {

constexpr int jpegQuality = 85;

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           g_ascii_strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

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

struct Download {
    platform::Bytes bytes;
    std::size_t maximumBytes = 0;
    bool tooLarge = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* context) {
    auto& download = *static_cast<Download*>(context);
    std::size_t length = size * count;
    if (download.bytes.size() + length > download.maximumBytes) {
        download.tooLarge = true;
        return 0;  // ends the transfer
    }
    download.bytes.insert(download.bytes.end(), data, data + length);
    return length;
}

std::optional<platform::Bytes> fetchHTTP(std::string_view url, const ArtworkFetchLimits& limits) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return std::nullopt;
    std::string text(url);
    Download download;
    download.maximumBytes = limits.maximumBytes;
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, text.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects stay on the web: never to file:// or anything else curl could reach.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeout.count()));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maximumBytes));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "orvel-host-mpris");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &download);
    if (curl_easy_perform(handle) != CURLE_OK || download.tooLarge) return std::nullopt;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return std::nullopt;
    return std::move(download.bytes);
}

// Area-average taps: which source pixels cover target pixel t, and by how much.
struct Taps {
    std::vector<int> first;
    std::vector<std::vector<float>> weights;
};

Taps areaTaps(int sourceLength, int targetLength) {
    Taps taps;
    const double scale = static_cast<double>(sourceLength) / targetLength;
    for (int target = 0; target < targetLength; ++target) {
        const double start = target * scale;
        const double end = std::min<double>(sourceLength, (target + 1) * scale);
        const int first = static_cast<int>(std::floor(start));
        std::vector<float> weights;
        for (int source = first; source < end; ++source) {
            weights.push_back(static_cast<float>((std::min<double>(source + 1, end) - std::max<double>(source, start)) / (end - start)));
        }
        taps.first.push_back(first);
        taps.weights.push_back(std::move(weights));
    }
    return taps;
}

// Shrinks by area averaging with a byte-sized intermediate image: a cover is shrunk once, and
// this keeps the bridge's peak memory near the size of the decoded picture.
std::optional<platform::DecodedImage> shrinkImage(const platform::DecodedImage& source, platform::ImageSize size) {
    if (size.width <= 0 || size.height <= 0 || size.width > source.width || size.height > source.height) return std::nullopt;
    const Taps columns = areaTaps(source.width, size.width);
    const Taps rows = areaTaps(source.height, size.height);
    std::vector<std::uint8_t> narrow(static_cast<std::size_t>(source.height) * size.width * 4);
    for (int y = 0; y < source.height; ++y) {
        const std::uint8_t* row = source.pixels.data() + static_cast<std::size_t>(y) * source.stride;
        std::uint8_t* out = narrow.data() + static_cast<std::size_t>(y) * size.width * 4;
        for (int x = 0; x < size.width; ++x) {
            float sum[4] = {0, 0, 0, 0};
            const std::vector<float>& weights = columns.weights[static_cast<std::size_t>(x)];
            const std::uint8_t* pixel = row + static_cast<std::size_t>(columns.first[static_cast<std::size_t>(x)]) * 4;
            for (float weight : weights) {
                for (int channel = 0; channel < 4; ++channel) sum[channel] += weight * pixel[channel];
                pixel += 4;
            }
            for (int channel = 0; channel < 4; ++channel) out[x * 4 + channel] = static_cast<std::uint8_t>(std::lround(std::min(255.0f, sum[channel])));
        }
    }
    platform::DecodedImage image;
    image.width = size.width;
    image.height = size.height;
    image.stride = static_cast<std::size_t>(size.width) * 4;
    image.layout = source.layout;
    image.pixels.resize(image.stride * static_cast<std::size_t>(size.height));
    std::vector<float> sum(image.stride);
    for (int y = 0; y < size.height; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        int sourceRow = rows.first[static_cast<std::size_t>(y)];
        for (float weight : rows.weights[static_cast<std::size_t>(y)]) {
            const std::uint8_t* in = narrow.data() + static_cast<std::size_t>(sourceRow++) * image.stride;
            for (std::size_t index = 0; index < image.stride; ++index) sum[index] += weight * in[index];
        }
        std::uint8_t* out = image.pixels.data() + static_cast<std::size_t>(y) * image.stride;
        for (std::size_t index = 0; index < image.stride; ++index) out[index] = static_cast<std::uint8_t>(std::lround(std::min(255.0f, sum[index])));
    }
    return image;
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

ArtworkScheme artworkScheme(std::string_view url) {
    if (startsWithIgnoringCase(url, "file://")) return ArtworkScheme::file;
    if (startsWithIgnoringCase(url, "http://") || startsWithIgnoringCase(url, "https://")) return ArtworkScheme::http;
    if (startsWithIgnoringCase(url, "data:")) return ArtworkScheme::data;
    return ArtworkScheme::unsupported;
}

std::optional<platform::Bytes> fetchArtworkBytes(std::string_view url, const ArtworkFetchLimits& limits) {
    switch (artworkScheme(url)) {
        case ArtworkScheme::file: return readFileURL(url, limits);
        case ArtworkScheme::http: return fetchHTTP(url, limits);
        case ArtworkScheme::data: return decodeDataURL(url, limits);
        case ArtworkScheme::unsupported: break;
    }
    return std::nullopt;
}

std::optional<platform::Bytes> preparedArtwork(std::span<const std::uint8_t> bytes, int maximumSide) {
    if (maximumSide <= 0) return std::nullopt;
    std::optional<platform::ImageSource> source = platform::createImageSource(bytes);
    if (!source || source->size.width <= 0 || source->size.height <= 0) return std::nullopt;
    const platform::ImageSize size = source->size;
    std::optional<platform::DecodedImage> decoded;
    if (source->container == platform::ImageContainer::jpeg) {
        decoded = platform::image_decoding::decodeJpeg(bytes, maximumSide);
    } else {
        decoded = platform::decodeFullImage(*source);
    }
    // Decoding also proves that the bytes are a picture, not only a header.
    if (!decoded) return std::nullopt;
    if (size.width <= maximumSide && size.height <= maximumSide) return platform::Bytes(bytes.begin(), bytes.end());

    const double scale = std::min(static_cast<double>(maximumSide) / size.width, static_cast<double>(maximumSide) / size.height);
    platform::ImageSize target{std::clamp(static_cast<int>(std::lround(size.width * scale)), 1, maximumSide),
                               std::clamp(static_cast<int>(std::lround(size.height * scale)), 1, maximumSide)};
    std::optional<platform::DecodedImage> scaled = shrinkImage(*decoded, target);
    decoded.reset();
    if (!scaled) return std::nullopt;
    return encodeJpeg(*scaled);
}

void initializeArtworkFetching() {
    static bool initialized = false;
    if (initialized) return;
    initialized = true;
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

}  // namespace orvel::app::mpris
