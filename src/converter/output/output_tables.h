// Fixed tables of the writers: orientation codes and the DNG colour matrices.
#pragma once

#include <array>

namespace zentavo::converter {

// TIFF Orientation value of the converter's flip code 0..7 (out of range: 1).
int tiffOrientation(int orientationCode);

// Whether the DNG can describe data of `outputColor`: the RGB spaces 1..4.
// Camera colour (0) and XYZ (5) have no matrix that Camera Raw would apply
// to a linear DNG as they are, so DNG output refuses them.
bool hasDngColorMatrix(int outputColor);

// ColorMatrix1 of the DNG (XYZ with D50 white to linear output RGB, row by
// row) for `outputColor` 1..4: the Bradford-adapted matrices; sRGB's for any
// other value.
const std::array<float, 9>& colorMatrix1(int outputColor);

} // namespace zentavo::converter
