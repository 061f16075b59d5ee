#pragma once
#include <cstdint>

namespace orvel::ui {

// One row of a Cairo ARGB32 frame (premultiplied native-endian 0xAARRGGBB words) as the PNG file
// has it: its filter byte, then the Sub filter of its straight R G B A bytes, each byte minus the
// one 4 bytes before it. `out` has room for width × 4 + 1 bytes, `straightPixels` for width × 4
// (scratch for processors without AVX2).
void filterRow(const std::uint8_t* source, int width, std::uint8_t* straightPixels, std::uint8_t* out);

// The same by the form processors without AVX2 take, which any processor runs: the same bytes.
void filterRowPortably(const std::uint8_t* source, int width, std::uint8_t* straightPixels, std::uint8_t* out);

}  // namespace orvel::ui
