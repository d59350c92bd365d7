/*
 * Supplies the colour arithmetic for the simulated camera: 3x3 matrices held by rows and the sRGB
 * decoding curve. The camera matrices are built by chaining linear sRGB to XYZ with XYZ to camera,
 * and the default one goes the opposite way through the inverse. Matrices that cannot be inverted
 * or normalised end in an Error.
 */
#include "colour.h"

#include "mkraw/mkraw.h"

#include <cmath>

namespace zentavo::mkraw {

// The result applies b first and then a, so the order of the arguments matters. The product starts
// at zero because the loop adds to it.
Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 product{};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            for (int k = 0; k < 3; ++k)
                product[row * 3 + col] += a[row * 3 + k] * b[k * 3 + col];
    return product;
}

Matrix3 inverse(const Matrix3& m) {
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    // The test is against a small bound rather than 0, since rounding can leave a singular matrix
    // with a tiny determinant.
    if (std::fabs(det) < 1e-12)
        throw Error("the colour matrix is singular");
    // These are the cofactors already transposed, so dividing by the determinant finishes the
    // inverse.
    const Matrix3 adjugate{
        m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
        m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
        m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    Matrix3 result{};
    for (int i = 0; i < 9; ++i)
        result[i] = adjugate[i] / det;
    return result;
}

Matrix3 srgbToXyz() {
    return {0.412453, 0.357580, 0.180423, 0.212671, 0.715160,
            0.072169, 0.019334, 0.119193, 0.950227};
}

Matrix3 cameraFromLinearSrgb(const Matrix3& colorMatrix) {
    Matrix3 camera = multiply(colorMatrix, srgbToXyz());
    for (int row = 0; row < 3; ++row) {
        // The row sum is the channel's answer to linear white (1, 1, 1). Dividing by it takes the
        // white balance out of the matrix; sensorMosaic puts it back through the neutral.
        const double sum = camera[row * 3] + camera[row * 3 + 1] + camera[row * 3 + 2];
        if (std::fabs(sum) < 1e-9)
            throw Error("the colour matrix gives a camera channel that does not see white");
        for (int col = 0; col < 3; ++col)
            camera[row * 3 + col] /= sum;
    }
    return camera;
}

std::vector<float> srgbDecodeTable() {
    // One entry for each uint16_t value, so a sample can index the table without a range check.
    // Entry 32768 is about 0.214.
    std::vector<float> table(65536);
    for (size_t i = 0; i < table.size(); ++i) {
        const double v = static_cast<double>(i) / 65535.0;
        table[i] =
            static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return table;
}

std::array<double, 9> linearSrgbColorMatrix() {
    return inverse(srgbToXyz());
}

std::array<double, 9> defaultColorMatrix() {
    // Each camera channel sees a quarter of an even mix of all three besides
    // its own primary, as real filters overlap.
    constexpr double own = 0.75, shared = 0.25 / 3;
    // The diagonal is 0.75 + 0.25 / 3, about 0.833, and the rest about 0.083. Each row sums to 1,
    // so white stays equal in the three channels.
    Matrix3 overlap{};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            overlap[row * 3 + col] = (row == col ? own : 0.0) + shared;
    return multiply(overlap, linearSrgbColorMatrix());
}

} // namespace zentavo::mkraw
