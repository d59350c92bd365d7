// What the colour stage works on and what it leaves for the writers: the
// demosaiced image in camera colours, turned in place into the output space.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zentavo::converter {

constexpr int kHistogramBins = 0x2000; // a value v counts in bin v >> 3

using Histogram = std::array<std::array<uint32_t, kHistogramBins>, 4>;

struct ColourImage {
    // Input.
    uint16_t (*image)[4] = nullptr; // height x width pixels, row by row
    int width = 0;
    int height = 0;
    int colors = 3;              // 4 turns into 3 by the conversion
    float rgbCam[3][4] = {};     // camera to sRGB
    bool noColourMatrix = false; // identification found no matrix: keep raw colour
    int outputColor = 1;         // 0 raw, 1 sRGB, 2 Adobe RGB, 3 Wide Gamut, 4 ProPhoto, 5 XYZ
    int documentMode = 0;
    double gamm[6] = {0.45, 4.5, 0, 0, 0, 0}; // power and toe slope; [2..5] derived here

    // Output.
    float outCam[3][4] = {};         // camera to output space
    bool rawColour = false;          // no conversion was done
    std::vector<uint8_t> iccProfile; // empty for raw colour
    Histogram* histogram = nullptr;  // refilled by each pass; owned by the caller
};

} // namespace zentavo::converter
