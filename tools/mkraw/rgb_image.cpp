/*
 * Rejects picture sizes outside the limits with an Error, and makes RgbImage apply that check
 * before it allocates its zeroed pixels.
 */
#include "image_size.h"
#include "mkraw/mkraw.h"

#include <string>

namespace zentavo::mkraw {

void checkImageSize(int64_t width, int64_t height, std::string_view what) {
    // The side limits are tested first, so the product is only formed from sides already in range.
    if (width < 1 || height < 1 || width > kMaxEdge || height > kMaxEdge ||
        width * height > kMaxPixels)
        throw Error(std::string(what) + " size " + std::to_string(width) + "x" +
                    std::to_string(height) + " is out of range (1 to " + std::to_string(kMaxEdge) +
                    " pixels a side, at most " + std::to_string(kMaxPixels / 1000000) +
                    " megapixels)");
}

RgbImage::RgbImage(int width, int height) : width(width), height(height) {
    checkImageSize(width, height, "picture");
    pixels.assign(static_cast<size_t>(width) * height * 3, 0);
}

} // namespace zentavo::mkraw
