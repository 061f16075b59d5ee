/*
 * Compares the scanners that look for the next special string byte with a plain byte-by-byte
 * reference, over many buffers built in memory. The SSE2 scanner is compared only in builds that
 * define it. A second test feeds isValidUTF8 sequences at the edges of what UTF-8 allows.
 */
#include "platform/system/json_text_scan.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvel::json {
namespace {

const Byte* findByByte(const Byte* cursor, const Byte* end) {
    while (cursor < end && !isStringSpecial(*cursor)) ++cursor;
    return cursor;
}

TEST(JsonTextScanTest, BlockScansStopWhereAByteScanStops) {
    // Every special byte at every position of a buffer longer than two blocks, over a plain
    // background that includes the bytes just beside the special ones.
    const Byte specials[] = {'"', '\\', 0x00, 0x1F, 0x80, 0xC3, 0xFF};
    const Byte background[] = {'a', ' ', '!', '#', '[', ']', 0x7F, '/', '~'};
    for (Byte plain : background) {
        for (Byte special : specials) {
            // When position equals length no special byte is planted, so the scanners must return
            // end, also for the empty buffer. With length 20 and position 17 they must return
            // begin + 17.
            for (std::size_t length = 0; length <= 40; ++length) {
                for (std::size_t position = 0; position <= length; ++position) {
                    std::vector<Byte> buffer(length, plain);
                    if (position < length) buffer[position] = special;
                    const Byte* begin = buffer.data();
                    const Byte* end = begin + buffer.size();
                    const Byte* expected = findByByte(begin, end);
                    ASSERT_EQ(findStringSpecialWordwise(begin, end), expected)
                        << "plain " << int(plain) << " special " << int(special) << " at " << position << " of " << length;
#if defined(__SSE2__)
                    ASSERT_EQ(findStringSpecialSimd(begin, end), expected)
                        << "plain " << int(plain) << " special " << int(special) << " at " << position << " of " << length;
#endif
                }
            }
        }
    }
}

TEST(JsonTextScanTest, Utf8Validation) {
    EXPECT_TRUE(isValidUTF8(""));
    EXPECT_TRUE(isValidUTF8("plain \xC2\xA9 \xE2\x82\xAC \xEF\xBF\xBF \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF"));
    // In order: three truncated sequences, overlong forms of U+0000 and U+07FF, the surrogate
    // U+DFFF, overlong U+FFFF, U+110000 just past the last code point, a five-byte lead, a lone
    // continuation byte, and a lead followed by ASCII.
    for (const char* invalid : {"\xC2", "\xE2\x82", "\xF0\x90\x80", "\xC0\x80", "\xE0\x9F\xBF", "\xED\xBF\xBF",
                                "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xBF", "\xC2\x41"}) {
        EXPECT_FALSE(isValidUTF8(invalid)) << invalid;
    }
}

}  // namespace
}  // namespace orvel::json
