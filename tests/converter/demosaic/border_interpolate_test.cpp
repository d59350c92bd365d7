/*
 * Checks the fill of missing colours along the image edge against a plain recomputation: the mean
 * of the same-coloured pixels in the 3 x 3 neighbourhood, cut off at the edge. An unprocessed twin
 * mosaic supplies the measured values, and also shows that the interior and each pixel's own
 * colour stay as they were.
 */
#include "converter/demosaic/demosaic.h"
#include "synthetic_mosaic.h"

#include <gtest/gtest.h>

namespace zentavo::converter {
namespace {

using test::kBayerPhases;
using test::Rgb;
using test::SyntheticMosaic;

// A picture whose colours differ per pixel, so that a wrong neighbour shows.
Rgb ramp(int row, int col) {
    // On 17 x 12 pixels red stays within 1000 to 1583, green within 20000 to 20880 and blue within
    // 39393 to 40000, so a mean that mixes colours stands out.
    return {static_cast<uint16_t>(1000 + 37 * row + 11 * col),
            static_cast<uint16_t>(20000 + 5 * row * col),
            static_cast<uint16_t>(40000 - 13 * row - 29 * col)};
}

TEST(BorderInterpolate, FillsOnlyTheBorderWithSameColourNeighbourMeans) {
    for (const auto& phase : kBayerPhases) {
        SCOPED_TRACE(phase.name);
        SyntheticMosaic mosaic(17, 12, phase.filters, ramp);
        const SyntheticMosaic untouched(17, 12, phase.filters, ramp);
        const int border = 3;
        border_interpolate(mosaic.image, border);

        for (int row = 0; row < 12; ++row)
            for (int col = 0; col < 17; ++col) {
                const bool inBorder =
                    row < border || row >= 12 - border || col < border || col >= 17 - border;
                const int own = mosaic.image.colorAt(row, col);
                for (int c = 0; c < 3; ++c) {
                    if (!inBorder || c == own) {
                        EXPECT_EQ(mosaic.pixel(row, col)[c], untouched.pixel(row, col)[c])
                            << row << "," << col << " colour " << c;
                        continue;
                    }
                    unsigned sum = 0, count = 0;
                    for (int y = row - 1; y <= row + 1; ++y)
                        for (int x = col - 1; x <= col + 1; ++x)
                            if (y >= 0 && y < 12 && x >= 0 && x < 17 &&
                                mosaic.image.colorAt(y, x) == c) {
                                sum += untouched.pixel(y, x)[c];
                                ++count;
                            }
                    // Even in a corner the neighbourhood is a 2 x 2 block, which holds all three
                    // colours in a Bayer pattern.
                    ASSERT_GT(count, 0u);
                    // The division truncates: at row 0, column 1, with green to the left, right
                    // and below, 60005 / 3 gives 20001.
                    EXPECT_EQ(mosaic.pixel(row, col)[c], sum / count)
                        << row << "," << col << " colour " << c;
                }
            }
    }
}

TEST(BorderInterpolate, BorderWiderThanTheImageFillsEveryPixel) {
    SyntheticMosaic mosaic(5, 4, kBayerPhases[0].filters, [](int, int) {
        return Rgb{300, 600, 900};
    });
    // A border of 8 covers all of a 5 x 4 image from each side, so the fill must stop at the real
    // edges.
    border_interpolate(mosaic.image, 8);
    EXPECT_EQ(mosaic.largestError(0), 0);
}

} // namespace
} // namespace zentavo::converter
