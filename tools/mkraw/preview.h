// The embedded preview: the picture made small and stored as a JPEG.
#pragma once

#include "mkraw/mkraw.h"

#include <cstdint>
#include <vector>

namespace zentavo::mkraw {

struct JpegPreview {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> jpeg; // a complete JFIF stream
};

// Shrinks `picture` (by averaging) so its long edge is at most `longEdge`
// and encodes it as an 8-bit baseline JPEG with 4:2:0 chroma.
JpegPreview makePreview(const RgbImage& picture, int longEdge);

} // namespace zentavo::mkraw
