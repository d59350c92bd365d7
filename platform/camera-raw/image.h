// An opened image as Camera Raw hands it to the host: interleaved samples,
// rows top to bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zentavo::cameraraw {

struct Image {
    int width = 0;
    int height = 0;
    int planes = 3; // 1 grey, 3 RGB, 4 RGB with alpha
    int depth = 16; // 8 or 16 bits per sample
    std::vector<uint16_t> samples16;
    std::vector<uint8_t> samples8;

    int rowBytes() const { return width * planes * (depth / 8); }
    const void* row(int y) const {
        return depth == 16 ? static_cast<const void*>(samples16.data() + size_t(y) * width * planes)
                           : static_cast<const void*>(samples8.data() + size_t(y) * width * planes);
    }
};

} // namespace zentavo::cameraraw
