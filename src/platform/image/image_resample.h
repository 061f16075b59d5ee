#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/image/image_source.h"

namespace orvel::platform::image_decoding {

enum class ResampleFilter {
    // Each target pixel is the exact area-weighted mean of the source pixels it covers.
    areaAverage,
    // Tent kernel on pixel centres: bilinear when enlarging, widened by the scale factor when
    // shrinking so that every covered source pixel contributes.
    tent,
};

// The size an image of `size` is decoded at when its longer side may be at most `longestSide`:
// aspect ratio kept (each side at least 1), never enlarged; `size` itself when `longestSide` is 0.
ImageSize boundedSize(ImageSize size, int longestSide);

// What one target column of a reduction adds up, in order: the share the previous column's last
// source column passes on, a run of source columns wholly inside it (summed in integers, then
// weighted once), then the share of the source column it ends with. A column that ends on a
// boundary ends with a weight of 0 in both: adding a zero leaves a sum as it was.
struct ReducedColumnTerms {
    int runStart = 0;
    int runLength = 0;
    int last = 0;
    float lastWeight = 0;  // of `last` in this column
    float passedWeight = 0;  // of `last` in the next column
    friend bool operator==(const ReducedColumnTerms&, const ReducedColumnTerms&) = default;
};

// Area-averages an image into a smaller one as its rows arrive, top to bottom, so that the whole
// source never has to be held: each target pixel is the exact area-weighted mean of the source
// pixels it covers. Rows are 4 bytes a pixel, premultiplied, in any byte order (the target keeps
// it). Holds two rows of sums beside the target.
class RowReducer {
public:
    // `target` must already have its size and pixels; a target of the source's size is copied into.
    RowReducer(ImageSize source, DecodedImage& target);
    // One source row of `source.width` pixels; rows past the last are ignored.
    void addRow(const std::uint8_t* row);
    // `count` source rows in order, as many addRow calls would, but several at a time.
    void addRows(const std::uint8_t* const* rows, std::size_t count);
    // Rows still expected.
    int remainingRows() const { return sourceHeight_ - nextRow_; }

private:
    // Rows reduced across at once, whose sums stay independent (more with wide vectors).
    static constexpr std::size_t groupedRows = 4;
    static constexpr std::size_t wideGroupedRows = 8;
    void emitRow(int targetRow, std::size_t sums);
    // One source row's column sums into the target rows it covers.
    void addReducedRow(const float* rowSums);
    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    int nextRow_ = 0;
    int pendingRow_ = 0;  // the target row the first set of sums belongs to
    double rowScale_ = 1;  // target rows a source row spans
    DecodedImage& target_;
    // The arrays below, in two blocks (integers, floats), none cleared: each element is written
    // before it is read.
    std::unique_ptr<int[]> integers_;
    std::unique_ptr<float[]> floats_;
    int* firstColumn_ = nullptr;  // for each source column
    float* firstWeight_ = nullptr;  // of the source column in its first target column; the rest goes to the next
    // For each source column, where the run of columns from it that lie wholly inside its target
    // column ends (itself when it straddles two): such runs are summed in integers, then weighted once.
    int* wholeRunEnd_ = nullptr;
    // Each target column's terms, in the order the walk over the source columns adds them.
    // Null when some column does not fit their form (enlarging), and the walk itself runs instead.
    std::unique_ptr<ReducedColumnTerms[]> columnTerms_;
    float* sums_ = nullptr;  // two target rows of four floats a pixel
    std::size_t pendingSums_ = 0;  // which of the two rows of sums is the pending target row's
    // A row of sums nothing was added to since it was last emitted holds stale floats: the first
    // share is stored into it (as added to zeros) instead of clearing it. Both start so.
    enum class SumsState { stale, holding };
    SumsState sumsStates_[2] = {SumsState::stale, SumsState::stale};
    float* rowSums_ = nullptr;  // groupedRows (or wideGroupedRows) rows of column sums, each one spare pixel wide
    // With wide vectors: the grouped rows interleaved in pairs, eight bytes a source column.
    std::unique_ptr<std::uint8_t[]> pairedRows_;
};

// Resamples premultiplied RGBA separably (rows, then columns). A target of the source's own size
// is a plain copy. Nothing when the target size is not positive or memory cannot be had.
std::optional<DecodedImage> resampleImage(const DecodedImage& source, ImageSize targetSize, ResampleFilter filter);
// The same into `pixels`, rows of targetSize.width × 4 bytes with no gap, which must be exactly
// that large: for a caller that keeps the result in a buffer of its own. False (and `pixels`
// unspecified) where resampleImage gives nothing.
bool resampleImageInto(const DecodedImage& source, ImageSize targetSize, ResampleFilter filter, std::span<std::uint8_t> pixels);

}  // namespace orvel::platform::image_decoding
