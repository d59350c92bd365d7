// 3x3 colour matrices (by rows) and the sRGB transfer curve.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zentavo::mkraw {

using Matrix3 = std::array<double, 9>;

Matrix3 multiply(const Matrix3& a, const Matrix3& b);
Matrix3 inverse(const Matrix3& m); // throws Error when singular

// Linear sRGB (D65) to CIE XYZ, the matrix LibRaw's colour stages use.
Matrix3 srgbToXyz();

// Camera values from linear sRGB for a DNG colour matrix (XYZ to camera),
// each row scaled to sum 1 so that white gives equal camera values.
Matrix3 cameraFromLinearSrgb(const Matrix3& colorMatrix);

// Linear light (0..1) of every 16-bit sRGB-encoded value.
std::vector<float> srgbDecodeTable();

} // namespace zentavo::mkraw
