// The image a demosaic algorithm works on: the converter's four-channel
// buffer, in which each pixel so far holds only its sensor colour.
#pragma once

#include <cstdint>

namespace zentavo::converter {

struct MosaicImage {
    uint16_t (*image)[4] = nullptr; // height x width pixels, row by row
    int width = 0;
    int height = 0;
    unsigned filters = 0;         // LibRaw's pattern code; 9 means X-Trans
    char xtrans[6][6] = {};       // X-Trans colours at the visible origin
    int colors = 3;               // 3, or 4 when the two greens stay apart
    float rgbCam[3][4] = {};      // camera to sRGB (for the CIELab stages)
    uint16_t maximum = 65535;     // white level after scaling

    // Colour of a pixel: 0 red, 1 green, 2 blue (3 second green with 4 colours).
    int colorAt(int row, int col) const {
        if (filters == 9)
            return xtrans[(row + 6) % 6][(col + 6) % 6];
        return static_cast<int>(filters >> ((((row << 1) & 14) | (col & 1)) << 1) & 3);
    }
};

} // namespace zentavo::converter
