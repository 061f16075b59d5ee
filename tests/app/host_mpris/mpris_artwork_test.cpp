/*
 * Follows a cover from its URL to the small picture that is kept: bytes are fetched from a file,
 * inline data or the web within limits, then scaled or encoded again, and the results are held in
 * a cache by URL and kind. The same fetch and preparation are also run as a child process of the
 * host, judged by its output and exit status. Pictures are generated on the spot, and the web
 * cases talk to a local Python server that the fixture starts for the test.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <chrono>
#include <fstream>

#include "app/host_mpris/mpris_artwork.h"
#include "app/host_mpris/mpris_artwork_cache.h"
#include "platform/image/image_source.h"
#include "support/child_process.h"
#include "support/interactive_child.h"
#include "support/png_writer.h"
#include "support/temporary_directory.h"

namespace orvel::app::mpris {
namespace {

using namespace std::chrono_literals;
using testing::TestImage;
using testing::TestPixel;
using platform::Bytes;

// Makes a JPEG with varied content instead of one flat colour, as each colour byte is its index
// times 7 cut to 8 bits: index 37 gives 259, stored as 3.
platform::Bytes jpegOf(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t index = 0; index < pixels.size(); ++index) pixels[index] = static_cast<std::uint8_t>(index * 7);
    tjhandle compressor = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // With a null buffer and no flags, TurboJPEG allocates the output and sets its size, so the
    // bytes are copied out before tjFree releases it.
    tjCompress2(compressor, pixels.data(), width, width * 3, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 80, 0);
    platform::Bytes bytes(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(compressor);
    return bytes;
}

// Bytes that are no readable picture give a default size, so a bad picture shows up as a failed
// comparison.
platform::ImageSize sizeOf(const platform::Bytes& bytes) {
    std::optional<platform::ImageSource> source = platform::createImageSource(bytes);
    return source ? source->size : platform::ImageSize{};
}

void writeFile(const std::filesystem::path& path, const platform::Bytes& bytes) {
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(MprisArtwork, LargePicturesAreScaledDownToJpegSmallOnesKept) {
    std::optional<platform::Bytes> large = preparedArtwork(jpegOf(3000, 2000), coverMaximumSide);
    ASSERT_TRUE(large);
    // The longer side becomes 640 and the other follows: 2000 × 640 / 3000 = 426.7, rounded to
    // 427.
    EXPECT_EQ(sizeOf(*large), (platform::ImageSize{640, 427}));

    platform::Bytes tallPng = testing::encodePng(TestImage(300, 1500, TestPixel{10, 200, 30, 255}));
    std::optional<platform::Bytes> tall = preparedArtwork(tallPng, coverMaximumSide);
    ASSERT_TRUE(tall);
    // Here the height is the longer side: 300 × 640 / 1500 = 128.
    EXPECT_EQ(sizeOf(*tall), (platform::ImageSize{128, 640}));
    EXPECT_EQ(platform::createImageSource(*tall)->container, platform::ImageContainer::jpeg);

    // The picture survives the scaling: left half red, right half blue, stays so.
    TestImage halves(1280, 1280, TestPixel{255, 0, 0, 255});
    halves.fill(640, 0, 1280, 1280, TestPixel{0, 0, 255, 255});
    std::optional<platform::Bytes> scaled = preparedArtwork(testing::encodePng(halves), coverMaximumSide);
    ASSERT_TRUE(scaled);
    std::optional<platform::DecodedImage> pixels = platform::decodeFullImage(*scaled);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->width, 640);
    // Rows are found by the stride, which may be larger than width × 4. Within a pixel, byte 0 is
    // red and byte 2 is blue.
    auto at = [&](int x, int y) { return pixels->pixels.data() + static_cast<std::size_t>(y) * pixels->stride + x * 4; };
    // The colours meet at x = 320 after scaling, so 100 and 540 lie well inside each half. The
    // margins of 25 allow for JPEG loss.
    EXPECT_GT(at(100, 320)[0], 230);
    EXPECT_LT(at(100, 320)[2], 25);
    EXPECT_LT(at(540, 320)[0], 25);
    EXPECT_GT(at(540, 320)[2], 230);

    platform::Bytes smallPng = testing::encodePng(TestImage(200, 200));
    EXPECT_EQ(preparedArtwork(smallPng, coverMaximumSide), smallPng) << "no second encoding for what is small already";
    EXPECT_EQ(sizeOf(*preparedArtwork(smallPng, thumbnailMaximumSide)), (platform::ImageSize{96, 96}));

    // Small, but in a file far larger than its pixels need: encoded again, so the bridge keeps little.
    platform::Bytes padded = jpegOf(600, 600);
    const std::size_t pictureBytes = padded.size();
    // Zeros after the end of the JPEG leave the picture readable. At 600 × 600 it is within the
    // cover limit, so only the file's size can cause a new encoding.
    padded.resize(pictureBytes + 600'000, 0);
    std::optional<platform::Bytes> compacted = preparedArtwork(padded, coverMaximumSide);
    ASSERT_TRUE(compacted);
    EXPECT_EQ(sizeOf(*compacted), (platform::ImageSize{600, 600}));
    // The bound lies far below the 600'000 bytes of padding, yet leaves room for the new encoding
    // to differ in size from the first.
    EXPECT_LT(compacted->size(), pictureBytes + 100'000);

    EXPECT_FALSE(preparedArtwork(platform::bytesFromText("<html>not a picture</html>"), coverMaximumSide));
    platform::Bytes truncated = jpegOf(800, 800);
    truncated.resize(40);
    EXPECT_FALSE(preparedArtwork(truncated, coverMaximumSide)) << "a header alone is not a picture";
}

TEST(MprisArtwork, ReadsFilesAndInlineDataWithinTheLimit) {
    testing::TemporaryDirectory directory;
    platform::Bytes cover = jpegOf(64, 64);
    writeFile(directory.path() / "cover art.jpg", cover);
    // The file name holds a real space, so the URL is found only if %20 is decoded.
    std::string url = "file://" + (directory.path() / "cover%20art.jpg").string();
    EXPECT_EQ(fetchArtworkBytes(url), cover);
    // One byte over the limit refuses the whole file; a shortened picture is never returned.
    EXPECT_FALSE(fetchArtworkBytes(url, ArtworkFetchLimits{.maximumBytes = cover.size() - 1}));
    EXPECT_FALSE(fetchArtworkBytes("file://" + directory.path().string())) << "a folder";
    EXPECT_FALSE(fetchArtworkBytes("file://" + (directory.path() / "missing.jpg").string()));
    EXPECT_FALSE(fetchArtworkBytes("file:///dev/zero")) << "not a regular file";

    // GLib allocates the text, so it has to be released with g_free.
    std::unique_ptr<char, decltype(&g_free)> base64(g_base64_encode(cover.data(), cover.size()), g_free);
    EXPECT_EQ(fetchArtworkBytes(std::string("data:image/jpeg;base64,") + base64.get()), cover);
    EXPECT_FALSE(fetchArtworkBytes(std::string("data:image/jpeg;base64,") + base64.get(), ArtworkFetchLimits{.maximumBytes = 100}));
    EXPECT_FALSE(fetchArtworkBytes("data:text/plain,hello"));
    EXPECT_FALSE(fetchArtworkBytes("ftp://example.org/cover.jpg"));
    // The scheme is matched whatever its case, and https shares one value with http.
    EXPECT_EQ(artworkScheme("HTTPS://Example.org/a.jpg"), ArtworkScheme::http);
}

// The bridge's child: the URL on stdin, the picture on stdout, and an exit status that tells which.
TEST(MprisArtworkCommand, WritesThePreparedPictureOrNothing) {
    testing::TemporaryDirectory directory;
    writeFile(directory.path() / "large.jpg", jpegOf(3000, 2000));
    const std::string large = "file://" + (directory.path() / "large.jpg").string();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string url;
        int exitStatus;
        platform::ImageSize size;
    };
    // Status 1 means that no picture could be made, 2 that the arguments were wrong. The
    // thumbnail's height comes from 2000 × 96 / 3000 = 64.
    const Case cases[] = {
        {"a cover", {"mpris-artwork", "cover"}, large, 0, {640, 427}},
        {"a thumbnail", {"mpris-artwork", "thumbnail"}, large, 0, {96, 64}},
        {"a missing file", {"mpris-artwork", "cover"}, "file://" + (directory.path() / "missing.jpg").string(), 1, {}},
        {"another scheme", {"mpris-artwork", "cover"}, "ftp://example.org/cover.jpg", 1, {}},
        {"not a picture", {"mpris-artwork", "cover"}, "data:text/plain;base64,aGVsbG8=", 1, {}},
        {"an unknown kind", {"mpris-artwork", "poster"}, large, 2, {}},
        {"no kind", {"mpris-artwork"}, large, 2, {}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testing::ChildProcessResult result = testing::runChildProcess(ORVEL_HOST_EXECUTABLE, testCase.arguments, testCase.url);
        EXPECT_EQ(result.exitStatus, testCase.exitStatus) << result.standardError;
        if (testCase.exitStatus == 0) {
            EXPECT_EQ(sizeOf(platform::bytesFromText(result.standardOutput)), testCase.size);
        } else {
            // A failure must leave standard output empty, so that nothing there can be taken for a
            // picture.
            EXPECT_TRUE(result.standardOutput.empty());
        }
        if (testCase.exitStatus == 2) {
            EXPECT_NE(result.standardError.find("orvel-host: "), std::string::npos);
        }
    }
    testing::ChildProcessResult usage = testing::runChildProcess(ORVEL_HOST_EXECUTABLE, {"--help"});
    EXPECT_EQ(usage.standardOutput.find("mpris-artwork"), std::string::npos) << "not for people to run";
}

// Serves one generated cover from a Python child. The directory is declared before the server, so
// the server object is destroyed first, while the cover it was given still exists.
class ArtworkServer : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(directory.path() / "cover.jpg", cover);
        server.emplace(std::filesystem::path("/usr/bin/python3"),
                       std::vector<std::string>{ORVEL_SOURCE_DIR "/tests/app/host_mpris/artwork_server.py",
                                                (directory.path() / "cover.jpg").string()},
                       directory.path() / "server.log");
        // The script prints its port as its first line, so no fixed port has to be free. If none
        // comes, the fatal assertion keeps the test body from running.
        std::optional<std::string> port = server->readLine(10s);
        ASSERT_TRUE(port) << server->standardError();
        base = "http://127.0.0.1:" + *port;
    }

    testing::TemporaryDirectory directory;
    platform::Bytes cover = jpegOf(1200, 1200);
    std::optional<testing::InteractiveChild> server;
    std::string base;
};

TEST_F(ArtworkServer, FetchesOverHTTPWithinItsLimits) {
    EXPECT_EQ(fetchArtworkBytes(base + "/cover.jpg"), cover);
    EXPECT_EQ(fetchArtworkBytes(base + "/to-cover"), cover) << "a redirect on the web is followed";
    EXPECT_FALSE(fetchArtworkBytes(base + "/to-file")) << "never to a file";
    EXPECT_FALSE(fetchArtworkBytes(base + "/missing.jpg"));
    EXPECT_FALSE(fetchArtworkBytes(base + "/huge")) << "more than the size limit";

    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(fetchArtworkBytes(base + "/stall", ArtworkFetchLimits{.timeout = 500ms}));
    // The bound is ten times the 500 ms asked for, to leave room on a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "a stalled server costs the timeout";

    std::optional<platform::Bytes> text = fetchArtworkBytes(base + "/text");
    ASSERT_TRUE(text) << "served fine";
    EXPECT_FALSE(preparedArtwork(*text, coverMaximumSide)) << "but not an image";
}

TEST(MprisArtworkCache, KeepsTheLatestOfEachKindAndFailuresToo) {
    ArtworkCache cache;
    // Two more than the cache holds, so covers 0 and 1 are pushed out and 2 is the oldest left.
    for (std::size_t index = 0; index < coverCacheEntries + 2; ++index) {
        storeArtwork(cache, {"https://a/" + std::to_string(index), ArtworkKind::cover, Bytes{static_cast<std::uint8_t>(index)}});
    }
    // Covers and thumbnails are counted apart: this thumbnail shares its URL with a cover that is
    // gone, and storing it pushes out no cover.
    storeArtwork(cache, {"https://a/0", ArtworkKind::thumbnail, std::nullopt});
    EXPECT_FALSE(findArtwork(cache, "https://a/0", ArtworkKind::cover)) << "the oldest cover went";
    EXPECT_TRUE(findArtwork(cache, "https://a/2", ArtworkKind::cover));
    ASSERT_TRUE(findArtwork(cache, "https://a/0", ArtworkKind::thumbnail)) << "a failure is remembered";
    // An entry without bytes records a failed attempt, while no entry at all means the URL is not
    // in the cache.
    EXPECT_FALSE(findArtwork(cache, "https://a/0", ArtworkKind::thumbnail)->bytes);

    // Cover 2 was the oldest. Once touched it counts as the newest, so the next store pushes out 3
    // instead.
    touchArtwork(cache, "https://a/2", ArtworkKind::cover);
    storeArtwork(cache, {"https://a/new", ArtworkKind::cover, Bytes{}});
    EXPECT_TRUE(findArtwork(cache, "https://a/2", ArtworkKind::cover)) << "used recently, kept";
    EXPECT_FALSE(findArtwork(cache, "https://a/3", ArtworkKind::cover));

    std::string inline_(100'000, 'A');
    inline_ = "data:image/png;base64," + inline_;
    // Looking up with the full URL must still find the entry, although the stored key is far
    // shorter than the 100'000 characters given.
    storeArtwork(cache, {inline_, ArtworkKind::cover, Bytes{7}});
    ASSERT_TRUE(findArtwork(cache, inline_, ArtworkKind::cover));
    EXPECT_LT(findArtwork(cache, inline_, ArtworkKind::cover)->url.size(), 100u) << "kept by its digest";
}

}  // namespace
}  // namespace orvel::app::mpris
