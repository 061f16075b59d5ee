#pragma once
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/image_pixels.h"

namespace orvel::ui {

// Surfaces of decoded pictures for one frame: put in Cairo's byte order once, and averaged down
// by whole factors for strong reductions (bilinear filtering alone would skip pixels). One cache
// per drawing thread, since Cairo surfaces are not to be used by two threads at once; the reduced
// copies behind the surfaces are shared by the whole process, each made once.
class ImageSurfaceCache {
public:
    ImageSurfaceCache() = default;
    ~ImageSurfaceCache();
    ImageSurfaceCache(const ImageSurfaceCache&) = delete;
    ImageSurfaceCache& operator=(const ImageSurfaceCache&) = delete;

    // Lets go of every surface (and of the pictures they were made from).
    void clear();

    // Owned by the cache; nothing for pixels that do not describe an image.
    cairo_surface_t* surface(const std::shared_ptr<const ImagePixels>& pixels, int reduction);

private:
    struct Entry {
        std::shared_ptr<const ImagePixels> pixels;
        int reduction = 1;
        std::shared_ptr<const std::uint8_t[]> storage;  // also kept for the next frame while the picture lives
        cairo_surface_t* surface = nullptr;
    };
    std::vector<std::unique_ptr<Entry>> entries_;
};

// Lets go of the reduced copies whose pictures are gone. A copy otherwise goes when the next
// one is made, which for a window that shows the same picture may be never.
void forgetReducedCopiesOfGonePictures();

// A new ARGB32 surface: `surface` averaged down by `reduction` (at most 16) in each direction.
cairo_surface_t* reducedSurface(cairo_surface_t* surface, int reduction);

}  // namespace orvel::ui
