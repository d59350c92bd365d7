// The tone curve of the image writer: a gamma curve with a linear toe, the
// white point from the histogram, and a gentle S-shaped spline on top.
#pragma once

#include "converter/output/output_image.h"

#include <cstdint>
#include <vector>

namespace zentavo::converter {

inline constexpr int kCurveSize = 0x10000;

// The forward gamma curve: power `power` with a linear toe of slope
// `toeSlope`, mapping `whiteInput` (and above) to full scale. A power and
// slope of 1 give the identity scaled by 65536 / whiteInput.
std::vector<uint16_t> gammaCurve(double power, double toeSlope, int whiteInput);

// The input value that maps to full scale: from the histogram with automatic
// brightening, else 65536; divided by the brightness factor.
int curveWhiteInput(const OutputImage& output);

// The complete curve of the image writer.
std::vector<uint16_t> calcCurve(const OutputImage& output);

// Natural cubic spline through `count` points (x, y pairs, x rising), sampled
// at every x of 0..65535 into `out` (65536 values). False without `out`.
bool calcSplineCurve16(const uint16_t* points, int count, uint16_t* out);

// The points of the reshaping spline, as (x, y) pairs.
inline constexpr uint16_t kToneSplinePoints[] = {0, 0, 19125, 25500, 42330, 56100, 65535, 65535};
inline constexpr int kToneSplinePointCount = 4;

} // namespace zentavo::converter
