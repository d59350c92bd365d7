#include "converter/output/dng_preview.h"

#include "converter/common/parallel_rows.h"
#include "converter/common/thread_engine.h"
#include "converter/output/output_tables.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zentavo::converter {

namespace {

using Matrix = std::array<double, 9>;

// Small blocks: a preview row sums some dozen image rows.
constexpr int kPreviewRowsPerBlock = 2;

// Row-major product; applied to a colour, `b` acts first and `a` second.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix product{};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            for (int k = 0; k < 3; ++k)
                product[row * 3 + col] += a[row * 3 + k] * b[k * 3 + col];
    return product;
}

// Adjugate divided by determinant, so `m` must be invertible. For a diagonal of 2, 4, 5 the
// determinant is 40 and the adjugate's diagonal 20, 10, 8, giving 0.5, 0.25, 0.2.
Matrix inverse(const Matrix& m) {
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    const Matrix adjugate = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8],
                             m[1] * m[5] - m[2] * m[4], m[5] * m[6] - m[3] * m[8],
                             m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                             m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7],
                             m[0] * m[4] - m[1] * m[3]};
    Matrix result{};
    for (int i = 0; i < 9; ++i)
        result[i] = adjugate[i] / det;
    return result;
}

Matrix toMatrix(const std::array<float, 9>& values) {
    Matrix m{};
    std::copy(values.begin(), values.end(), m.begin());
    return m;
}

// Linear sRGB of the output space's linear RGB: through XYZ (D50), by the
// matrices the DNG itself carries.
Matrix outputToSrgb(int outputColor) {
    return multiply(toMatrix(colorMatrix1(1)), inverse(toMatrix(colorMatrix1(outputColor))));
}

// sRGB encoding of linear values 0..65535, to 8 bits.
const std::array<uint8_t, 65536>& srgbEncoding() {
    // Built on the first call and then reused, which saves a pow for each channel of each pixel.
    // Value 100 lies on the linear part: 12.92 * 100 / 65535 * 255 is 5.03, stored as 5.
    static const std::array<uint8_t, 65536> table = [] {
        std::array<uint8_t, 65536> t{};
        for (int v = 0; v < 65536; ++v) {
            const double linear = v / 65535.0;
            const double encoded =
                linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
            t[v] = static_cast<uint8_t>(std::lround(encoded * 255));
        }
        return t;
    }();
    return table;
}

uint16_t clamped(double value) {
    // Clamping comes first because the matrix can give values below 0 or above 65535, which the
    // cast cannot take; adding 0.5 then rounds, and 65535.5 still truncates to 65535.
    return static_cast<uint16_t>(std::clamp(value, 0.0, 65535.0) + 0.5);
}

} // namespace

std::vector<uint8_t> renderPreview(const PreviewArea& area, int outputColor) {
    const bool isSrgb = outputColor == 1;
    const Matrix toSrgb = isSrgb ? Matrix{1, 0, 0, 0, 1, 0, 0, 0, 1} : outputToSrgb(outputColor);
    const auto& encode = srgbEncoding();
    std::vector<uint8_t> preview(static_cast<std::size_t>(area.previewWidth) * area.previewHeight *
                                 3);
    // The preview column of each image column, worked out once.
    std::vector<int> columnOf(area.width);
    for (int x = 0; x < area.width; ++x)
        columnOf[x] =
            static_cast<int>(static_cast<long long>(x) * area.previewWidth / area.width);
    struct Sums {
        std::vector<double> sums;
        std::vector<int> counts;
    };
    std::vector<Sums> perWorker(kMaxThreads);
    // Preview rows are independent: each worker sums its own into its own buffers.
    parallelRows(area.previewHeight, kPreviewRowsPerBlock, [&](int first, int end, int worker) {
        Sums& own = perWorker[worker];
        own.sums.resize(static_cast<std::size_t>(area.previewWidth) * 3);
        own.counts.resize(area.previewWidth);
        for (int py = first; py < end; ++py) {
            std::fill(own.sums.begin(), own.sums.end(), 0.0);
            std::fill(own.counts.begin(), own.counts.end(), 0);
            const int y0 = py * area.height / area.previewHeight;
            const int y1 = (py + 1) * area.height / area.previewHeight;
            for (int y = y0; y < y1; ++y) {
                const uint16_t(*row)[4] = area.image +
                                          static_cast<std::size_t>(area.top + y) * area.fullWidth +
                                          area.left;
                for (int x = 0; x < area.width; ++x) {
                    const int px = columnOf[x];
                    const uint16_t* p = row[x];
                    for (int c = 0; c < 3; ++c) {
                        const uint16_t linear =
                            isSrgb ? p[c]
                                   : clamped(toSrgb[c * 3] * p[0] + toSrgb[c * 3 + 1] * p[1] +
                                             toSrgb[c * 3 + 2] * p[2]);
                        own.sums[px * 3 + c] += encode[linear];
                    }
                    ++own.counts[px];
                }
            }
            uint8_t* out = preview.data() + static_cast<std::size_t>(py) * area.previewWidth * 3;
            for (int px = 0; px < area.previewWidth; ++px)
                for (int c = 0; c < 3; ++c)
                    out[px * 3 + c] = own.counts[px] ? static_cast<uint8_t>(std::lround(
                                                           own.sums[px * 3 + c] / own.counts[px]))
                                                     : 0;
        }
    });
    return preview;
}

} // namespace zentavo::converter
