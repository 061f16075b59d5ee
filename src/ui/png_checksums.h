#pragma once
#include <zlib.h>

#include <cstddef>
#include <cstdint>

// The two checksums of a PNG file, by ISA-L (which the image decoders already link), whose forms
// for AVX2 and carry-less multiplication are several times faster than zlib 1.2.13's; the same
// results as zlib's adler32 and crc32: `adler` or `crc` is the sum of the bytes before, 1 or 0
// for none.
namespace orvel::ui {

uLong adler32Of(uLong adler, const std::uint8_t* bytes, std::size_t size);
uLong crc32Of(uLong crc, const std::uint8_t* bytes, std::size_t size);

}  // namespace orvel::ui
