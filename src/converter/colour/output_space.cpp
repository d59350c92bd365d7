/*
 * Maps output colour numbers to LibRaw's matrices and to profile names, and works out the
 * constants of a gamma curve with a linear toe.
 */
#include "converter/colour/output_space.h"

#include <cmath>
#include <libraw/libraw.h>

namespace zentavo::converter {

bool isOutputSpace(int outputColor) {
    return outputColor >= 1 && outputColor <= 5;
}

// Numbers outside 2..5 fall back to the sRGB entry, so this does not tell an invalid number from
// 1; isOutputSpace does.
const double (*outputSpaceMatrix(int outputColor))[3] {
    switch (outputColor) {
    case 2:
        return LibRaw_constants::adobe_rgb;
    case 3:
        return LibRaw_constants::wide_rgb;
    case 4:
        return LibRaw_constants::prophoto_rgb;
    case 5:
        return LibRaw_constants::xyz_rgb;
    default:
        return LibRaw_constants::rgb_rgb;
    }
}

const char* outputSpaceName(int outputColor) {
    static const char* const names[] = {"sRGB", "Adobe RGB (1998)", "WideGamut D65", "ProPhoto D65",
                                        "XYZ"};
    return isOutputSpace(outputColor) ? names[outputColor - 1] : "";
}

void deriveGammaValues(double gamm[6]) {
    const double power = gamm[0], slope = gamm[1];
    double breakPoint = 0, linearEnd = 0, offset = 0;
    // Bisection for the point where the linear toe meets the power segment.
    double bounds[2] = {0, 0};
    // The ends are picked by slope: from 1 upwards the search runs between 0 and 1, below 1 the
    // two bounds are swapped.
    bounds[slope >= 1 ? 1 : 0] = 1;
    // A toe exists only when slope and power lie on opposite sides of 1. Otherwise the three
    // values stay 0 and the curve is a pure power.
    if (slope != 0 && (slope - 1) * (power - 1) <= 0) {
        for (int step = 0; step < 48; ++step) {
            breakPoint = (bounds[0] + bounds[1]) / 2;
            bool above;
            if (power != 0)
                above = (std::pow(breakPoint / slope, -power) - 1) / power - 1 / breakPoint > -1;
            else
                above = breakPoint / std::exp(1 - 1 / breakPoint) < slope;
            bounds[above ? 1 : 0] = breakPoint;
        }
        linearEnd = breakPoint / slope;
        if (power != 0)
            offset = breakPoint * (1 / power - 1);
    }
    // Area under the whole curve from 0 to 1, toe included. It yields the exponent of the pure
    // power curve with the same area: power 0.5 without a toe has area 2/3, and 1 / (2/3) - 1
    // gives 0.5 again.
    double area;
    if (power != 0)
        area = slope * linearEnd * linearEnd / 2 - offset * (1 - linearEnd) +
               (1 - std::pow(linearEnd, 1 + power)) * (1 + offset) / (1 + power);
    else
        area = slope * linearEnd * linearEnd / 2 + 1 - breakPoint - linearEnd -
               breakPoint * linearEnd * (std::log(linearEnd) - 1);
    gamm[2] = breakPoint;
    gamm[3] = linearEnd;
    gamm[4] = offset;
    gamm[5] = 1 / area - 1;
}

} // namespace zentavo::converter
