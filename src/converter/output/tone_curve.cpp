#include "converter/output/tone_curve.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace zentavo::converter {

namespace {

// The curve is y = slope * x along the toe and a power law above it,
// y = (1 + offset) * x^power - offset, joined with equal value and slope.
// Equal slope gives offset = join * (1 / power - 1) for the join's output
// value, and equal value then leaves one equation in the join:
//   ((join / slope)^-power - 1) / power - 1 / join + 1 = 0.
// Power 0 stands for a logarithmic upper branch, y = join * ln(x) + 1, whose
// join solves join / e^(1 - 1 / join) = slope.
struct ToeJoin {
    double output = 0; // where the toe ends, on the output side
    double input = 0;  // the same point on the input side
    double offset = 0; // of the power branch
};

ToeJoin findToeJoin(double power, double slope) {
    ToeJoin join;
    // A toe exists only when it bends the same way as the power law.
    if (slope == 0 || (slope - 1) * (power - 1) > 0)
        return join;
    // Bisection between 0 and 1; the bound that moves when the root lies
    // below the midpoint starts at 0 for steep toes and at 1 for shallow ones.
    double movesWhenAbove = slope >= 1 ? 1 : 0;
    double movesWhenBelow = slope >= 1 ? 0 : 1;
    double middle = 0;
    for (int step = 0; step < 48; ++step) { // to the limit of a double
        middle = (movesWhenBelow + movesWhenAbove) / 2;
        bool above = power != 0 ? (std::pow(middle / slope, -power) - 1) / power - 1 / middle > -1
                                : middle / std::exp(1 - 1 / middle) < slope;
        (above ? movesWhenAbove : movesWhenBelow) = middle;
    }
    join.output = middle;
    join.input = middle / slope;
    if (power != 0)
        join.offset = middle * (1 / power - 1);
    return join;
}

} // namespace

std::vector<uint16_t> gammaCurve(double power, double toeSlope, int whiteInput) {
    const ToeJoin join = findToeJoin(power, toeSlope);
    std::vector<uint16_t> curve(kCurveSize, 0xffff);
    for (int i = 0; i < kCurveSize; ++i) {
        double r = static_cast<double>(i) / whiteInput;
        if (r >= 1)
            break;
        double y;
        if (r < join.input)
            y = r * toeSlope;
        else if (power != 0)
            y = std::pow(r, power) * (1 + join.offset) - join.offset;
        else
            y = std::log(r) * join.output + 1;
        curve[i] = static_cast<uint16_t>(std::clamp(0x10000 * y, 0.0, 65535.0));
    }
    return curve;
}

int curveWhiteInput(const OutputImage& output) {
    int white = 0x10000;
    bool autoBright = (output.highlight & ~2) == 0 && output.noAutoBright == 0;
    if (autoBright && output.histogram != nullptr) {
        // The brightest 0.01 % of the pixels may clip.
        int share = static_cast<int>(output.width * static_cast<double>(output.height) * 0.0001);
        if (output.superCcd)
            share /= 2;
        int whiteBin = 0;
        for (int c = 0; c < std::min(output.colors, 4); ++c) {
            const auto& counts = (*output.histogram)[c];
            long long total = 0;
            int bin = kOutputHistogramBins - 1;
            for (; bin > 32; --bin) {
                total += counts[bin];
                if (total > share)
                    break;
            }
            whiteBin = std::max(whiteBin, bin);
        }
        white = whiteBin * 8;
    }
    // A zero or negative brightness factor would push the white point past any value.
    float scaled = output.bright > 0 ? static_cast<float>(white) / output.bright : INT_MAX;
    return static_cast<int>(std::clamp(scaled, 1.0f, static_cast<float>(INT_MAX / 2)));
}

std::vector<uint16_t> calcCurve(const OutputImage& output) {
    std::vector<uint16_t> curve =
        gammaCurve(output.gamm[0], output.gamm[1], curveWhiteInput(output));
    if (output.gamm[0] == 1.0 || output.neutralLook)
        return curve;
    std::vector<uint16_t> spline(kCurveSize);
    calcSplineCurve16(kToneSplinePoints, kToneSplinePointCount, spline.data());
    for (uint16_t& value : curve)
        value = spline[value];
    return curve;
}

bool calcSplineCurve16(const uint16_t* points, int count, uint16_t* out) {
    if (out == nullptr || points == nullptr || count < 1)
        return false;
    std::vector<double> x(count), y(count);
    for (int i = 0; i < count; ++i) {
        x[i] = points[2 * i];
        y[i] = points[2 * i + 1];
        if (i > 0 && x[i] <= x[i - 1])
            return false; // no curve through points that do not rise in x
    }

    // Second derivatives, zero at both ends (natural spline): the tridiagonal
    // system h[i-1] m[i-1] + 2 (h[i-1] + h[i]) m[i] + h[i] m[i+1] = 6 (slope
    // change at i), solved by a forward sweep and back substitution. With
    // fewer than three points all stay zero: linear interpolation.
    std::vector<double> m(count + 1, 0.0), sweep(count + 1, 0.0), rhs(count + 1, 0.0);
    for (int i = 1; i + 1 < count; ++i) {
        double before = x[i] - x[i - 1];
        double after = x[i + 1] - x[i];
        double diagonal = 2 * (before + after) - before * sweep[i - 1];
        double slopeChange = (y[i + 1] - y[i]) / after - (y[i] - y[i - 1]) / before;
        sweep[i] = after / diagonal;
        rhs[i] = (6 * slopeChange - before * rhs[i - 1]) / diagonal;
    }
    for (int i = count - 2; i >= 1; --i)
        m[i] = rhs[i] - sweep[i] * m[i + 1];

    for (int value = 0; value < kCurveSize; ++value) {
        if (value <= x[0]) {
            out[value] = static_cast<uint16_t>(y[0]);
            continue;
        }
        if (value >= x[count - 1]) {
            out[value] = static_cast<uint16_t>(y[count - 1]);
            continue;
        }
        int lo = 0, hi = count - 1;
        while (hi - lo > 1) {
            int mid = (lo + hi) / 2;
            (x[mid] > value ? hi : lo) = mid;
        }
        double h = x[hi] - x[lo];
        double a = (x[hi] - value) / h;
        double b = (value - x[lo]) / h;
        double v =
            a * y[lo] + b * y[hi] + ((a * a * a - a) * m[lo] + (b * b * b - b) * m[hi]) * h * h / 6;
        out[value] = static_cast<uint16_t>(std::clamp(std::trunc(v), 0.0, 65535.0));
    }
    return true;
}

} // namespace zentavo::converter
