/*
 * Prepares the cube-root table and the matrix, so that converting a pixel takes one matrix product
 * and three lookups.
 */
#include "cielab.h"

#include <cmath>

namespace zentavo::converter {

namespace {

// sRGB primaries to XYZ, and the D65 white they are normalised by.
constexpr double kXyzFromSrgb[3][3] = {
    {0.412453, 0.357580, 0.180423}, {0.212671, 0.715160, 0.072169}, {0.019334, 0.119193, 0.950227}};
constexpr double kD65White[3] = {0.950456, 1.0, 1.088754};

bool allZero(const float matrix[3][4]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (matrix[i][j] != 0)
                return false;
    return true;
}

} // namespace

CielabConverter::CielabConverter(const float rgbCam[3][4]) : arCbrt_(65536) {
    for (int i = 0; i < 65536; ++i) {
        const double t = i / 65535.0;
        // The linear branch gives 16/116 at zero, so black yields L = 116 * 16/116 - 16 = 0.
        arCbrt_[i] = static_cast<float>(t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16 / 116.0);
    }
    const bool identity = allZero(rgbCam);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) {
                const double camera = identity ? (k == j ? 1.0 : 0.0) : rgbCam[k][j];
                sum += kXyzFromSrgb[i][k] * camera;
            }
            // Scales each row to its white: with the identity, row 0 sums to 0.950456 / 0.950456 =
            // 1, so equal red, green and blue give a and b near 0.
            xyzCam_[i][j] = static_cast<float>(sum / kD65White[i]);
        }
}

} // namespace zentavo::converter
