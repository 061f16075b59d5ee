#include "ui/png_checksums.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace orvel::ui {
namespace {

// Both checksums against zlib's: lengths around the vector steps (below, at and past 16, 32 and
// 64 bytes, and a tail after whole steps), starts off any alignment, a sum carried on from
// earlier bytes, and a long input where the Adler sums must be reduced on the way.
TEST(PngChecksums, AgreeWithZlib) {
    std::vector<std::uint8_t> bytes(200000);
    std::uint32_t state = 99;
    for (std::uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    const std::size_t sizes[] = {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 79, 80, 127, 128, 129, 191, 1000, 5552, 65536, 199990};
    for (std::size_t size : sizes) {
        for (std::size_t offset : {0, 1, 7}) {
            SCOPED_TRACE(testing::Message() << size << " bytes from " << offset);
            const std::uint8_t* at = bytes.data() + offset;
            EXPECT_EQ(adler32Of(1, at, size), adler32_z(1, at, size));
            EXPECT_EQ(crc32Of(0, at, size), crc32_z(0, at, size));
            const uLong adlerBefore = adler32_z(1, bytes.data() + offset + 3, 5), crcBefore = crc32_z(0, bytes.data() + offset + 3, 5);
            EXPECT_EQ(adler32Of(adlerBefore, at, size), adler32_z(adlerBefore, at, size));
            EXPECT_EQ(crc32Of(crcBefore, at, size), crc32_z(crcBefore, at, size));
        }
    }
    // All ones: the largest sums Adler-32 can meet.
    const std::vector<std::uint8_t> ones(100000, 0xff);
    EXPECT_EQ(adler32Of(1, ones.data(), ones.size()), adler32_z(1, ones.data(), ones.size()));
    EXPECT_EQ(crc32Of(0, ones.data(), ones.size()), crc32_z(0, ones.data(), ones.size()));
}

}  // namespace
}  // namespace orvel::ui
