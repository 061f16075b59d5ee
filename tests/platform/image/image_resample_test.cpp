/*
 * Checks RowReducer, resampleImage and resampleImageInto byte for byte against plain scalar
 * implementations kept here as the expected result. pixelsOf makes repeatable premultiplied
 * pixels; the reference and the code under test both process them, and firstDifference turns the
 * comparison into a string that must be empty. Float addition depends on order, so the sequence of
 * sums and roundings in the references is part of what is being tested: rearranging them can
 * change the expected bytes. The row reference takes source rows from top to bottom and its image
 * is complete only after the last one.
 */
#include "platform/image/image_resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace orvel::platform::image_decoding {
namespace {

// The reduction as it was first written, one float at a time: the walk over the source columns
// with a running sum for the open target column and the next one, whole runs summed in integers,
// then each source row's share of one or two target rows. The reducer must give these exact bytes
// whatever it does to be faster.
class ReferenceReduction {
public:
    // Works out the horizontal mapping once, since it is the same for all rows. Reducing 5 columns
    // to 2 gives a scale of 0.4: source pixel 2 covers 0.8 to 1.2, so its first column is 0 with
    // weight 0.2, and the other 0.2 belongs to column 1. The resulting tables are firstColumn_
    // {0,0,0,1,1} and wholeRunEnd_ {2,2,2,5,5}.
    ReferenceReduction(ImageSize source, ImageSize target) : source_(source), target_(target) {
        image_.width = target.width;
        image_.height = target.height;
        image_.stride = static_cast<std::size_t>(target.width) * 4;
        image_.pixels.assign(image_.stride * static_cast<std::size_t>(target.height), 0);
        const double scale = static_cast<double>(target.width) / source.width;
        const auto width = static_cast<std::size_t>(source.width);
        firstColumn_.resize(width);
        firstWeight_.resize(width);
        wholeRunEnd_.resize(width);
        for (std::size_t x = 0; x < width; ++x) {
            const double left = static_cast<double>(x) * scale;
            const double right = static_cast<double>(x + 1) * scale;
            firstColumn_[x] = std::min(static_cast<int>(left), target.width - 1);
            // The part of the pixel's span that lies in its first column. It is computed in double
            // and narrowed once; narrowing earlier would give other weights.
            firstWeight_[x] = static_cast<float>(std::min<double>(right, firstColumn_[x] + 1) - left);
        }
        // Goes backwards because an entry extends the run found at x + 1. An entry equal to x
        // itself means the pixel straddles two columns and has no run; otherwise it is the index
        // just past the last consecutive pixel lying wholly in the same column.
        for (std::size_t x = width; x-- > 0;) {
            const bool whole = static_cast<double>(x + 1) * scale <= firstColumn_[x] + 1;
            const bool continues = x + 1 < width && firstColumn_[x + 1] == firstColumn_[x] && wholeRunEnd_[x + 1] > static_cast<int>(x + 1);
            wholeRunEnd_[x] = !whole ? static_cast<int>(x) : continues ? wholeRunEnd_[x + 1] : static_cast<int>(x + 1);
        }
        // Room for two target rows of four lanes: the open row in the first half, the one after it
        // in the second.
        sums_.assign(static_cast<std::size_t>(target.width) * 8, 0.0f);
    }

    // Takes one tightly packed source row. Rows past the source height are ignored, and nextRow_
    // advances exactly once for a row that is accepted, either here or in addReducedRow. Equal
    // sizes copy the bytes untouched, so neither rounding nor the cap to alpha applies to them.
    void addRow(const std::uint8_t* row) {
        if (nextRow_ >= source_.height) return;
        if (target_.width == source_.width && target_.height == source_.height) {
            std::copy(row, row + image_.stride, image_.pixels.begin() + static_cast<std::ptrdiff_t>(nextRow_++) * static_cast<std::ptrdiff_t>(image_.stride));
            return;
        }
        addReducedRow(reducedRow(row));
    }

    // Holds finished pixels only after source.height rows have been added, because the last target
    // rows are written when the final source row arrives. The reference lives as long as this
    // object, so referenceOf returns a copy.
    const DecodedImage& image() const { return image_; }

private:
    // Reduces one row horizontally into unrounded sums. `current` collects the open target column
    // and `next` the one after it, and both are flushed when the walk reaches a new column. With 5
    // columns to 2, pixels 0 and 1 go into `current` as a run, pixel 2 is split 0.2 and 0.2, and
    // at pixel 3 `next` becomes `current`.
    std::vector<float> reducedRow(const std::uint8_t* row) const {
        const float columnScale = static_cast<float>(target_.width) / static_cast<float>(source_.width);
        // One column more than the target has, so that flushing `next` beside the last column
        // stays within the vector. addReducedRow never reads that extra column.
        std::vector<float> sums((static_cast<std::size_t>(target_.width) + 1) * 4, 0.0f);
        float current[4] = {0, 0, 0, 0};
        float next[4] = {0, 0, 0, 0};
        int column = firstColumn_[0];
        const auto width = static_cast<std::size_t>(source_.width);
        for (std::size_t x = 0; x < width;) {
            const int pixelColumn = firstColumn_[x];
            if (pixelColumn != column) {
                for (std::size_t lane = 0; lane < 4; ++lane) {
                    sums[static_cast<std::size_t>(column) * 4 + lane] += current[lane];
                    // A step to the neighbouring column carries `next` over as the new open sum. A
                    // longer step happens when enlarging: 5 columns to 9 has a scale of 1.8, so
                    // pixel 1 starts in column 1 and pixel 2 in column 3. Then `next` belongs to a
                    // column that is passed over and has to be flushed as well.
                    if (pixelColumn == column + 1) {
                        current[lane] = next[lane];
                    } else {
                        sums[static_cast<std::size_t>(column + 1) * 4 + lane] += next[lane];
                        current[lane] = 0;
                    }
                    next[lane] = 0;
                }
                column = pixelColumn;
            }
            const auto runEnd = static_cast<std::size_t>(wholeRunEnd_[x]);
            if (runEnd > x) {
                for (std::size_t lane = 0; lane < 4; ++lane) {
                    // Bytes are added exactly as integers and scaled once for the whole run.
                    // Weighting them one at a time would round at each addition and could end in a
                    // different byte. 32 bits hold a run of over 16 million pixels at 255.
                    std::uint32_t total = 0;
                    for (std::size_t index = x; index < runEnd; ++index) total += row[index * 4 + lane];
                    current[lane] += columnScale * static_cast<float>(total);
                }
                x = runEnd;
                continue;
            }
            const float first = firstWeight_[x];
            // Taken as the remainder rather than measured separately, so both shares come from the
            // same total weight.
            const float second = columnScale - first;
            for (std::size_t lane = 0; lane < 4; ++lane) {
                const auto value = static_cast<float>(row[x * 4 + lane]);
                current[lane] += first * value;
                next[lane] += second * value;
            }
            ++x;
        }
        // No later pixel triggers the flush for the last open column, so it is done here. Sums are
        // added to, not assigned, because a column may already hold a share from before.
        for (std::size_t lane = 0; lane < 4; ++lane) {
            sums[static_cast<std::size_t>(column) * 4 + lane] += current[lane];
            sums[static_cast<std::size_t>(column + 1) * 4 + lane] += next[lane];
        }
        return sums;
    }

    // Spreads a reduced row over the target row where it starts and the one below, by the same
    // split as for columns. With 5 rows to 2, row 2 gives 0.2 to target row 0 and 0.2 to row 1;
    // row 3 then starts in target row 1, which closes row 0.
    void addReducedRow(const std::vector<float>& rowSums) {
        const int y = nextRow_++;
        const double scale = static_cast<double>(target_.height) / source_.height;
        const double top = y * scale;
        const double bottom = (y + 1) * scale;
        const int targetRow = std::min(static_cast<int>(top), target_.height - 1);
        const std::size_t rowFloats = static_cast<std::size_t>(target_.width) * 4;
        // Target rows above this one can receive nothing more, so they are written out, and the
        // second half moves up to become the open row. The cleared second half must start from
        // zero, or old shares would be counted twice. When enlarging, this can run more than once
        // for one source row.
        while (pendingRow_ < targetRow) {
            emitRow(pendingRow_, 0);
            std::copy(sums_.begin() + static_cast<std::ptrdiff_t>(rowFloats), sums_.end(), sums_.begin());
            std::fill(sums_.begin() + static_cast<std::ptrdiff_t>(rowFloats), sums_.end(), 0.0f);
            ++pendingRow_;
        }
        // The second share is the float scale less the rounded first share. For a row wholly
        // inside its target row it is zero or a rounding residue, and only a positive residue is
        // added.
        const auto first = static_cast<float>(std::min<double>(bottom, targetRow + 1) - top);
        const auto rest = static_cast<float>(scale) - first;
        for (std::size_t index = 0; index < rowFloats; ++index) sums_[index] += first * rowSums[index];
        if (rest > 0) {
            for (std::size_t index = 0; index < rowFloats; ++index) sums_[rowFloats + index] += rest * rowSums[index];
        }
        // Nothing follows the last source row to push out the open rows. The second half matters
        // when enlarging: with 5 rows to 7 the last source row starts at 5.6, so target row 5 is
        // open and row 6 still waits in the second half.
        if (nextRow_ == source_.height) {
            emitRow(pendingRow_, 0);
            if (pendingRow_ + 1 < target_.height) emitRow(pendingRow_ + 1, 1);
        }
    }

    // Rounds one half of sums_ into bytes by adding 0.5 and truncating, so 99.5 becomes 100.
    // `half` is 0 for the open row and 1 for the row after it.
    void emitRow(int targetRow, std::size_t half) {
        if (targetRow < 0 || targetRow >= target_.height) return;
        const float* in = sums_.data() + half * static_cast<std::size_t>(target_.width) * 4;
        std::uint8_t* out = image_.pixels.data() + static_cast<std::size_t>(targetRow) * image_.stride;
        for (std::size_t x = 0; x < static_cast<std::size_t>(target_.width); ++x) {
            int bytes[4];
            for (std::size_t lane = 0; lane < 4; ++lane) {
                const float rounded = std::min(in[x * 4 + lane] + 0.5f, 255.0f);
                bytes[lane] = std::clamp(static_cast<int>(rounded), 0, 255);
            }
            // All four lanes are converted first because the cap needs the final alpha byte, which
            // comes last. It keeps the output premultiplied, with no colour above its alpha.
            for (std::size_t lane = 0; lane < 4; ++lane) out[x * 4 + lane] = static_cast<std::uint8_t>(std::min(bytes[lane], bytes[3]));
        }
    }

    ImageSize source_;
    ImageSize target_;
    DecodedImage image_;
    // Number of source rows accepted so far, which is also the index of the next one.
    int nextRow_ = 0;
    // Target row that the first half of sums_ is collecting; it only moves forward.
    int pendingRow_ = 0;
    std::vector<int> firstColumn_;
    std::vector<float> firstWeight_;
    std::vector<int> wholeRunEnd_;
    std::vector<float> sums_;
};

// `translucent` has random alpha with colours up to it, `opaqueExtremes` has full alpha with each
// colour either 0 or 255, which pushes sums to both ends of the byte range, and `clear` is all
// zero bytes.
enum class Content { translucent, opaqueExtremes, clear };

// Premultiplied pixels (colour never above alpha) from a fixed seed.
std::vector<std::uint8_t> pixelsOf(ImageSize size, Content content, unsigned seed) {
    // The standard fixes this generator's output, and plain remainders are used instead of
    // distributions, whose results differ between libraries. The same seed therefore gives the
    // same pixels everywhere.
    std::mt19937 random(seed);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 4);
    for (std::size_t index = 0; index < pixels.size(); index += 4) {
        const unsigned alpha = content == Content::clear            ? 0
                               : content == Content::opaqueExtremes ? 255
                                                                    : random() % 256;
        for (std::size_t channel = 0; channel < 3; ++channel) {
            // The remainder by alpha + 1 gives 0 to alpha inclusive; with alpha 0 it is a
            // remainder by 1, so the colour is 0.
            const unsigned value = content == Content::opaqueExtremes ? (random() % 2) * 255 : random() % (alpha + 1);
            pixels[index + channel] = static_cast<std::uint8_t>(value);
        }
        pixels[index + 3] = static_cast<std::uint8_t>(alpha);
    }
    return pixels;
}

// Reduces through RowReducer, handing rows over `rowsAtOnce` at a time (0: varying batch sizes),
// and offers a few rows past the last, which must be ignored.
DecodedImage reduced(ImageSize source, ImageSize target, const std::vector<std::uint8_t>& pixels, std::size_t rowsAtOnce) {
    DecodedImage image{.width = target.width, .height = target.height, .stride = static_cast<std::size_t>(target.width) * 4};
    image.pixels.assign(image.stride * static_cast<std::size_t>(target.height), 0);
    RowReducer reducer(source, image);
    std::vector<const std::uint8_t*> rows;
    // The three surplus rows wrap round to the top of the image, so they point at valid memory,
    // but usually hold other content than the last row. A reducer that took them in would be
    // likely to show it in the bytes.
    for (int y = 0; y < source.height + 3; ++y) {
        rows.push_back(pixels.data() + static_cast<std::size_t>(y % source.height) * static_cast<std::size_t>(source.width) * 4);
    }
    std::size_t batch = 0;
    for (std::size_t row = 0; row < rows.size();) {
        // The varying sizes run 1, 6, 4, 2, 7, 5, 3 and then repeat, so batches start at shifting
        // positions in the image. The last batch is cut to the rows left.
        const std::size_t count = std::min(rowsAtOnce > 0 ? rowsAtOnce : 1 + (batch++ * 5) % 7, rows.size() - row);
        reducer.addRows(rows.data() + row, count);
        row += count;
    }
    // Surplus rows must leave the count at zero, not take it below.
    EXPECT_EQ(reducer.remainingRows(), 0);
    return image;
}

// Feeds the reference one row at a time, with the last row repeated three times at the end; addRow
// ignores those repeats.
DecodedImage referenceOf(ImageSize source, ImageSize target, const std::vector<std::uint8_t>& pixels) {
    ReferenceReduction reference(source, target);
    for (int y = 0; y < source.height + 3; ++y) reference.addRow(pixels.data() + static_cast<std::size_t>(std::min(y, source.height - 1)) * static_cast<std::size_t>(source.width) * 4);
    return reference.image();
}

std::string describe(ImageSize source, ImageSize target) {
    return std::to_string(source.width) + "x" + std::to_string(source.height) + " to " + std::to_string(target.width) + "x" + std::to_string(target.height);
}

// The first differing byte, or nothing: a readable failure instead of two dumps of pixels.
std::string firstDifference(const DecodedImage& actual, const DecodedImage& expected) {
    // The sizes have to match before std::mismatch, which takes the length from the first range
    // alone and would read past a shorter second one.
    if (actual.pixels.size() != expected.pixels.size()) return "sizes differ";
    const auto mismatch = std::mismatch(actual.pixels.begin(), actual.pixels.end(), expected.pixels.begin());
    if (mismatch.first == actual.pixels.end()) return {};
    const auto offset = static_cast<std::size_t>(mismatch.first - actual.pixels.begin());
    // The column is right only for rows without padding. At a width of 4 and a stride of 16,
    // offset 23 is reported as pixel 1,1 lane 3.
    return "pixel " + std::to_string(offset / 4 % static_cast<std::size_t>(actual.width)) + "," + std::to_string(offset / actual.stride) + " lane " +
           std::to_string(offset % 4) + ": " + std::to_string(*mismatch.first) + " instead of " + std::to_string(*mismatch.second);
}

TEST(RowReducer, GivesTheReferenceBytesForChosenSizesAndEveryWayOfHandingRows) {
    const struct {
        ImageSize source, target;
    } cases[] = {
        {{400, 400}, {340, 340}},  // the artwork at 5/8 drawn at 340 px
        {{80, 80}, {48, 48}},      // the palette's sample
        {{640, 480}, {48, 36}},   {{101, 99}, {100, 98}},  {{99, 101}, {98, 100}},  {{201, 200}, {100, 100}}, {{199, 200}, {100, 99}},
        {{16, 16}, {2, 2}},       {{17, 15}, {2, 2}},      {{15, 17}, {2, 2}},      {{800, 9}, {100, 1}},      {{9, 800}, {1, 100}},
        {{7, 5}, {1, 1}},         {{1, 1}, {1, 1}},        {{1, 9}, {1, 4}},        {{9, 1}, {4, 1}},          {{33, 33}, {33, 17}},
        {{33, 33}, {17, 33}},     {{37, 23}, {37, 23}},    {{1000, 3}, {999, 2}},   {{65, 64}, {8, 8}},        {{63, 65}, {8, 8}},
        {{5, 5}, {9, 7}},          // enlarging is not what it is for, but must not change either
    };
    for (const auto& testCase : cases) {
        for (const Content content : {Content::translucent, Content::opaqueExtremes, Content::clear}) {
            const std::vector<std::uint8_t> pixels = pixelsOf(testCase.source, content, 7);
            const DecodedImage expected = referenceOf(testCase.source, testCase.target, pixels);
            // 5000 exceeds the tallest case, 800 rows and 3 surplus ones, so everything arrives in
            // one call; 0 asks for varying batches.
            for (const std::size_t rowsAtOnce : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}, std::size_t{8}, std::size_t{0}, std::size_t{5000}}) {
                EXPECT_EQ(firstDifference(reduced(testCase.source, testCase.target, pixels, rowsAtOnce), expected), "")
                    << describe(testCase.source, testCase.target) << ", " << rowsAtOnce << " rows at once, content " << static_cast<int>(content);
            }
        }
    }
}

TEST(RowReducer, GivesTheReferenceBytesForEveryWidthAndHeightUpToSixtyFour) {
    // Every pair of lengths up to 64 (ratios just below and above 1, 2 and 8 included), once
    // across and once down, the other direction reduced by an uneven ratio.
    for (int sourceLength = 1; sourceLength <= 64; ++sourceLength) {
        for (int targetLength = 1; targetLength <= sourceLength; ++targetLength) {
            for (const bool across : {true, false}) {
                const ImageSize source = across ? ImageSize{sourceLength, 7} : ImageSize{7, sourceLength};
                const ImageSize target = across ? ImageSize{targetLength, 3} : ImageSize{3, targetLength};
                // The target length stays below 100, so each pair of lengths gets a seed of its
                // own and a failure can be repeated from its sizes.
                const std::vector<std::uint8_t> pixels = pixelsOf(source, Content::translucent, static_cast<unsigned>(sourceLength * 100 + targetLength));
                const DecodedImage expected = referenceOf(source, target, pixels);
                for (const std::size_t rowsAtOnce : {std::size_t{1}, std::size_t{4}, std::size_t{0}}) {
                    EXPECT_EQ(firstDifference(reduced(source, target, pixels, rowsAtOnce), expected), "") << describe(source, target) << ", " << rowsAtOnce << " rows at once";
                }
            }
        }
    }
}

TEST(RowReducer, GivesTheReferenceBytesForLongRowsAtManyRatios) {
    // Long rows meet weights whose rounding differs from column to column.
    std::mt19937 random(2027);
    for (int index = 0; index < 300; ++index) {
        // Source widths run from 64 to 1263 and heights from 1 to 9. The targets are drawn from 1
        // up to the source length, so these cases never enlarge.
        const int sourceWidth = 64 + static_cast<int>(random() % 1200);
        const int targetWidth = 1 + static_cast<int>(random() % static_cast<unsigned>(sourceWidth));
        const int sourceHeight = 1 + static_cast<int>(random() % 9);
        const int targetHeight = 1 + static_cast<int>(random() % static_cast<unsigned>(sourceHeight));
        const ImageSize source{sourceWidth, sourceHeight};
        const ImageSize target{targetWidth, targetHeight};
        const std::vector<std::uint8_t> pixels = pixelsOf(source, Content::translucent, static_cast<unsigned>(index));
        EXPECT_EQ(firstDifference(reduced(source, target, pixels, 0), referenceOf(source, target, pixels)), "") << describe(source, target);
    }
}

// resampleImage as it was first written, one float at a time: taps from doubles, rows first into
// floats (two running sums a target pixel, even and odd taps), then columns.
std::vector<std::uint8_t> referenceResample(ImageSize source, const std::vector<std::uint8_t>& pixels, ImageSize target, ResampleFilter filter) {
    // Source pixels contributing to each target pixel: `first` is the leading index, `count` how
    // many follow on from it, and the weights for target i start at i * stride.
    struct Taps {
        std::vector<int> first, count;
        std::vector<float> weights;
        int stride = 0;
    };
    // Builds the taps for one direction. For 48 to 32 with the tent filter, scale and support are
    // 1.5 and target 0 is centred at 0.75. Source pixels 0, 1 and 2 weigh 0.833, 0.5 and 0, the
    // zero is trimmed, and dividing by the total of 1.333 leaves 0.625 and 0.375.
    const auto tapsOf = [filter](int sourceLength, int targetLength) {
        const double scale = static_cast<double>(sourceLength) / targetLength;
        // Half the filter's width in source pixels. The area filter covers exactly the target
        // pixel's footprint. The tent never gets narrower than one source pixel to each side, so
        // it still blends neighbours when enlarging.
        const double support = filter == ResampleFilter::areaAverage ? scale / 2 : std::max(scale, 1.0);
        Taps taps;
        // Rounding outwards at both ends can touch at most one pixel more than the rounded-up
        // width, so the weights of one target never run into those of the next.
        taps.stride = static_cast<int>(std::ceil(support * 2)) + 2;
        taps.weights.assign(static_cast<std::size_t>(targetLength * taps.stride), 0.0f);
        for (int index = 0; index < targetLength; ++index) {
            const double centre = (index + 0.5) * scale;
            const int first = std::max(0, static_cast<int>(std::floor(centre - support)));
            const int last = std::min(sourceLength, static_cast<int>(std::ceil(centre + support)));
            std::vector<double> raw;
            double total = 0;
            for (int at = first; at < last; ++at) {
                double weight = filter == ResampleFilter::areaAverage ? std::min<double>(at + 1, centre + support) - std::max<double>(at, centre - support)
                                                                      : 1.0 - std::abs((at + 0.5 - centre) / support);
                weight = std::max(weight, 0.0);
                raw.push_back(weight);
                total += weight;
            }
            // Zero weights are trimmed from both ends. This leaves the total alone, but dropping a
            // leading zero changes which taps count as even and odd below, and so the order of the
            // float sums.
            std::size_t begin = 0, end = raw.size();
            while (begin < end && raw[begin] <= 0) ++begin;
            while (end > begin && raw[end - 1] <= 0) --end;
            // Without any positive weight there is nothing to divide by, so the source pixel at
            // the centre is taken whole.
            if (begin == end || total <= 0) {
                taps.first.push_back(std::clamp(static_cast<int>(centre), 0, sourceLength - 1));
                taps.count.push_back(1);
                taps.weights[static_cast<std::size_t>(index * taps.stride)] = 1.0f;
                continue;
            }
            taps.first.push_back(first + static_cast<int>(begin));
            taps.count.push_back(static_cast<int>(end - begin));
            for (std::size_t at = begin; at < end; ++at) taps.weights[static_cast<std::size_t>(index * taps.stride) + at - begin] = static_cast<float>(raw[at] / total);
        }
        return taps;
    };
    // Equal sizes return the input as it is, with no filtering and no cap to alpha.
    if (source == target) return pixels;
    const Taps columns = tapsOf(source.width, target.width);
    const Taps rows = tapsOf(source.height, target.height);
    const auto targetWidth = static_cast<std::size_t>(target.width);
    // The rows pass keeps unrounded floats, source height by target width, so rounding to bytes
    // happens once, after the columns pass.
    std::vector<float> horizontal(static_cast<std::size_t>(source.height) * targetWidth * 4);
    for (std::size_t y = 0; y < static_cast<std::size_t>(source.height); ++y) {
        const std::uint8_t* row = pixels.data() + y * static_cast<std::size_t>(source.width) * 4;
        for (std::size_t x = 0; x < targetWidth; ++x) {
            const float* weights = columns.weights.data() + x * static_cast<std::size_t>(columns.stride);
            const std::size_t first = static_cast<std::size_t>(columns.first[x]);
            const int count = columns.count[x];
            for (std::size_t lane = 0; lane < 4; ++lane) {
                const auto value = [&](int tap) { return static_cast<float>(row[(first + static_cast<std::size_t>(tap)) * 4 + lane]); };
                // Two sums joined at the end: three taps give (w0·v0 + w2·v2) + w1·v1. One running
                // sum could round differently. The columns pass below does use a single sum, in
                // tap order.
                float even = 0, odd = 0;
                int tap = 0;
                for (; tap + 1 < count; tap += 2) {
                    even += weights[tap] * value(tap);
                    odd += weights[tap + 1] * value(tap + 1);
                }
                if (tap < count) even += weights[tap] * value(tap);
                horizontal[(y * targetWidth + x) * 4 + lane] = even + odd;
            }
        }
    }
    std::vector<std::uint8_t> result(targetWidth * static_cast<std::size_t>(target.height) * 4);
    for (std::size_t y = 0; y < static_cast<std::size_t>(target.height); ++y) {
        const float* weights = rows.weights.data() + y * static_cast<std::size_t>(rows.stride);
        for (std::size_t x = 0; x < targetWidth; ++x) {
            int bytes[4];
            for (std::size_t lane = 0; lane < 4; ++lane) {
                float sum = 0;
                for (int tap = 0; tap < rows.count[y]; ++tap) {
                    sum += weights[tap] * horizontal[((static_cast<std::size_t>(rows.first[y] + tap)) * targetWidth + x) * 4 + lane];
                }
                bytes[lane] = std::clamp(static_cast<int>(std::min(sum + 0.5f, 255.0f)), 0, 255);
            }
            for (std::size_t lane = 0; lane < 4; ++lane) result[(y * targetWidth + x) * 4 + lane] = static_cast<std::uint8_t>(std::min(bytes[lane], bytes[3]));
        }
    }
    return result;
}

// Wraps tightly packed bytes as images so that the other overload can compare them. Only width and
// stride enter the reported position, so a height of 1 does no harm, and rows further down are
// still named correctly.
std::string firstDifference(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected, int width) {
    DecodedImage actualImage{.width = width, .height = 1, .stride = static_cast<std::size_t>(width) * 4, .pixels = actual};
    DecodedImage expectedImage{.width = width, .height = 1, .stride = static_cast<std::size_t>(width) * 4, .pixels = expected};
    return firstDifference(actualImage, expectedImage);
}

TEST(ResampleImage, GivesTheReferenceBytesForBothFiltersShrinkingAndEnlarging) {
    std::vector<std::pair<ImageSize, ImageSize>> sizes = {
        {{48, 48}, {32, 32}},  // the palette's sample
        {{80, 80}, {48, 48}},    {{640, 480}, {48, 36}}, {{2, 1}, {32, 8}}, {{1, 1}, {5, 3}}, {{3, 7}, {1, 1}}, {{97, 200}, {23, 48}},
    };
    // Every length up to 40 to every other, once across and once down.
    for (int sourceLength = 1; sourceLength <= 40; ++sourceLength) {
        for (int targetLength = 1; targetLength <= 40; ++targetLength) {
            sizes.push_back({{sourceLength, 5}, {targetLength, 3}});
            sizes.push_back({{5, sourceLength}, {3, targetLength}});
        }
    }
    // No pair here has equal sizes, so the same-size path is left to the padded case in the next
    // test.
    for (const auto& [source, target] : sizes) {
        const std::vector<std::uint8_t> pixels = pixelsOf(source, Content::translucent, static_cast<unsigned>(source.width * 1000 + target.width * 10 + source.height));
        const DecodedImage image{.width = source.width, .height = source.height, .stride = static_cast<std::size_t>(source.width) * 4, .pixels = pixels};
        for (const ResampleFilter filter : {ResampleFilter::areaAverage, ResampleFilter::tent}) {
            const std::optional<DecodedImage> resampled = resampleImage(image, target, filter);
            // Has to stop the test on failure, because the optional is dereferenced next.
            ASSERT_TRUE(resampled) << describe(source, target);
            EXPECT_EQ(firstDifference(resampled->pixels, referenceResample(source, pixels, target, filter), target.width), "")
                << describe(source, target) << (filter == ResampleFilter::tent ? " tent" : " area");
        }
    }
}

// The palette's sample is resampled into its own buffer: the same bytes as resampleImage gives,
// a same-size source copied row by row past its stride's padding, and a buffer of any other
// size refused.
TEST(ResampleImage, IntoABufferGivesTheSameBytesAndRefusesAWrongSize) {
    const std::vector<std::uint8_t> pixels = pixelsOf({48, 48}, Content::translucent, 7);
    const DecodedImage image{.width = 48, .height = 48, .stride = 48 * 4, .pixels = pixels};
    std::vector<std::uint8_t> sample(32 * 32 * 4);
    ASSERT_TRUE(resampleImageInto(image, {32, 32}, ResampleFilter::tent, sample));
    EXPECT_EQ(firstDifference(sample, resampleImage(image, {32, 32}, ResampleFilter::tent)->pixels, 32), "");

    // Three pixels take 12 bytes of each 16-byte row. Since the bytes are numbered by position,
    // padding that leaked into the copy would show up as 12 to 15, and the second row has to begin
    // at 16.
    DecodedImage padded{.width = 3, .height = 2, .stride = 16, .pixels = std::vector<std::uint8_t>(32)};
    for (std::size_t index = 0; index < padded.pixels.size(); ++index) padded.pixels[index] = static_cast<std::uint8_t>(index);
    std::vector<std::uint8_t> copy(3 * 2 * 4);
    ASSERT_TRUE(resampleImageInto(padded, {3, 2}, ResampleFilter::areaAverage, copy));
    const std::vector<std::uint8_t> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};
    EXPECT_EQ(copy, expected);

    // One row short: 3968 bytes where 32 by 32 pixels need 4096.
    std::vector<std::uint8_t> tooSmall(32 * 31 * 4);
    EXPECT_FALSE(resampleImageInto(image, {32, 32}, ResampleFilter::tent, tooSmall));
}

}  // namespace
}  // namespace orvel::platform::image_decoding
