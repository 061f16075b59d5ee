#pragma once
#include <zlib.h>

#include <cstddef>
#include <cstdint>

// The two checksums of a PNG file, several times faster than zlib's on processors that have the
// instructions for them (AVX2; carry-less multiplication), with the same results as zlib's
// adler32 and crc32: `adler` or `crc` is the sum of the bytes before, 1 or 0 for none.
namespace orvel::ui {

uLong adler32Of(uLong adler, const std::uint8_t* bytes, std::size_t size);
uLong crc32Of(uLong crc, const std::uint8_t* bytes, std::size_t size);

// Adler-32 by the form processors without AVX2 take, which any processor runs.
uLong adler32OfPortably(uLong adler, const std::uint8_t* bytes, std::size_t size);

}  // namespace orvel::ui
