// Fixed tables of the writers: orientation codes and the DNG colour matrices.
#pragma once

#include <array>

namespace zentavo::converter {

// TIFF Orientation value of the converter's flip code 0..7 (out of range: 1).
int tiffOrientation(int orientationCode);

// ColorMatrix1 of the DNG (XYZ with D50 white to linear output RGB, row by
// row) for `outputColor`. Spaces 1..4 have their Bradford-adapted matrices;
// XYZ output (5) gets the identity, and raw output (0, never asked for with
// DNG output) the sRGB matrix so that readers still get a usable file.
const std::array<float, 9>& colorMatrix1(int outputColor);

} // namespace zentavo::converter
