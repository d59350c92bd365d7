// The DNG's preview: the image scaled down and rendered to 8-bit sRGB, so
// that file browsers show a real thumbnail of the linear data.
#pragma once

#include <cstdint>
#include <vector>

namespace zentavo::converter {

// The part of the image that is kept, and the preview's size.
struct PreviewArea {
    const uint16_t (*image)[4] = nullptr; // the whole image, `fullWidth` pixels a row
    int fullWidth = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int previewWidth = 0;
    int previewHeight = 0;
};

// Rows of previewWidth x 3 bytes: each pixel the mean of the sRGB-encoded
// pixels of its block. `outputColor` names the image's space (1..4).
std::vector<uint8_t> renderPreview(const PreviewArea& area, int outputColor);

} // namespace zentavo::converter
