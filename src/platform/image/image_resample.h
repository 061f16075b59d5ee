#pragma once
#include <optional>

#include "platform/image/image_source.h"

namespace orvel::platform::image_decoding {

enum class ResampleFilter {
    // Each target pixel is the exact area-weighted mean of the source pixels it covers.
    areaAverage,
    // Tent kernel on pixel centres: bilinear when enlarging, widened by the scale factor when
    // shrinking so that every covered source pixel contributes.
    tent,
};

// Resamples premultiplied RGBA separably (rows, then columns). A target of the source's own size
// is a plain copy. Nothing when the target size is not positive or memory cannot be had.
std::optional<DecodedImage> resampleImage(const DecodedImage& source, ImageSize targetSize, ResampleFilter filter);

}  // namespace orvel::platform::image_decoding
