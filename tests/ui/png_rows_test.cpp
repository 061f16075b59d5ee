#include "ui/png_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace orvel::ui {
namespace {

// Rows of every width up to a few vector steps and past them, of premultiplied pixels opaque,
// translucent and transparent in random stretches (the impossible value above its alpha too):
// the AVX2 row and the portable one, which processors without AVX2 take, give the same bytes.
TEST(PngRows, BothFormsGiveTheSameBytes) {
    std::uint32_t state = 5;
    auto random = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int width = 1; width <= 80; ++width) {
        SCOPED_TRACE(width);
        for (int sample = 0; sample < 20; ++sample) {
            std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
            for (std::uint32_t& pixel : row) {
                const std::uint32_t kind = random() % 4;
                const std::uint32_t alpha = kind < 2 ? 255 : kind == 2 ? random() % 256 : 0;
                pixel = alpha << 24 | (random() & 0xffffff);
            }
            const auto bytes = static_cast<std::size_t>(width) * 4;
            std::vector<std::uint8_t> wide(bytes + 1), portable(bytes + 1), scratch(bytes);
            filterRow(reinterpret_cast<const std::uint8_t*>(row.data()), width, scratch.data(), wide.data());
            filterRowPortably(reinterpret_cast<const std::uint8_t*>(row.data()), width, scratch.data(), portable.data());
            ASSERT_EQ(wide, portable);
        }
    }
}

}  // namespace
}  // namespace orvel::ui
