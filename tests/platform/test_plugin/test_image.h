// The image the test plug-in delivers, for tests to check what the host wrote.
#pragma once

#include <cstdint>

namespace zentavo::test {

inline uint16_t testImageSample(int32_t x, int32_t y, int channel, int32_t width, int32_t height) {
    switch (channel) {
    case 0:
        return uint16_t(width > 1 ? int64_t(x) * 65535 / (width - 1) : 0);
    case 1:
        return uint16_t(height > 1 ? int64_t(y) * 65535 / (height - 1) : 0);
    default:
        return uint16_t((x * 7 + y * 13) & 0xFFFF);
    }
}

} // namespace zentavo::test
