/*
 * Runs the LMMSE and AHD-mod Bayer interpolations on synthetic mosaics and compares the outcome
 * with the known full colours or with a second run. The parameterised tests take one algorithm at
 * a time and go through the Bayer phases inside the test body. A mosaic is filled when it is
 * built, interpolated in place through its image member and then measured, so each run needs a
 * fresh one. The progress hook is shared state that is set before a run and cleared at the end.
 */
#include "converter/common/progress.h"
#include "converter/demosaic/demosaic.h"
#include "demosaic_test_pictures.h"

#include <functional>
#include <gtest/gtest.h>

namespace zentavo::converter {
namespace {

using test::kBayerPhases;
using test::SyntheticMosaic;

struct BayerAlgorithm {
    const char* name;
    std::function<void(MosaicImage&)> run;
};

// The second and third entries each change one of the two LMMSE numbers from 0 to 1, so a failure
// points to that option alone.
const BayerAlgorithm kAlgorithms[] = {
    {"LMMSE", [](MosaicImage& image) { lmmse_interpolate_mt(image, 0, 0); }},
    {"LMMSE gamma", [](MosaicImage& image) { lmmse_interpolate_mt(image, 1, 0); }},
    {"LMMSE median", [](MosaicImage& image) { lmmse_interpolate_mt(image, 0, 1); }},
    {"AHD-mod", [](MosaicImage& image) { ahd_mod_interpolate_mt(image); }},
};

class BayerInterpolation : public ::testing::TestWithParam<BayerAlgorithm> {};

// Several tiles in both directions, with partial tiles at the right and bottom.
TEST_P(BayerInterpolation, SixteenThreadsGiveTheSameImageAsOne) {
    for (const auto& phase : kBayerPhases) {
        SCOPED_TRACE(phase.name);
        // Both mosaics start from identical samples, so a difference after the runs can only come
        // from how the work was split.
        SyntheticMosaic single(620, 560, phase.filters, test::texture);
        SyntheticMosaic sixteen(620, 560, phase.filters, test::texture);
        test::withProcessors(1, [&] { GetParam().run(single.image); });
        test::withProcessors(16, [&] { GetParam().run(sixteen.image); });
        EXPECT_TRUE(single.sameAs(sixteen));
        // Something was interpolated at all.
        EXPECT_GT(single.largestError(10), 0);
    }
}

TEST_P(BayerInterpolation, FlatGreyStaysExactEverywhere) {
    for (const auto& phase : kBayerPhases) {
        SCOPED_TRACE(phase.name);
        SyntheticMosaic mosaic(530, 541, phase.filters, test::flatGrey);
        test::withProcessors(4, [&] { GetParam().run(mosaic.image); });
        // Margin 0 includes the border. Missing colours start at 0, so a sample that was never
        // filled shows up as an error of 23456.
        EXPECT_EQ(mosaic.largestError(0), 0);
    }
}

// Both estimate missing colours from colour differences that are exact on
// linear ramps, so a gradient comes back up to rounding, far inside the
// 0.1 % of full scale allowed to the X-Trans interpolation.
TEST_P(BayerInterpolation, SmoothGradientIsReproducedAwayFromTheBorder) {
    for (const auto& phase : kBayerPhases) {
        SCOPED_TRACE(phase.name);
        // At this size the ramps stay within 16 bits: red peaks at 6000 + 45 * 529 + 30 * 599 =
        // 47775 and blue ends at 22500. A wrapped value would break the linearity the test relies
        // on.
        SyntheticMosaic mosaic(600, 530, phase.filters, test::colourGradient);
        test::withProcessors(4, [&] { GetParam().run(mosaic.image); });
        EXPECT_LE(mosaic.largestError(10), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, BayerInterpolation, ::testing::ValuesIn(kAlgorithms),
                         [](const auto& info) {
                             // Google Test takes only letters, digits and underscores here, so
                             // "AHD-mod" becomes "AHD_mod".
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(AhdModInterpolation, ImagesBelowTenPixelsGetOnlyTheBorderFill) {
    // Width comes first: one side below ten is enough, whichever it is.
    for (const auto& size : {std::pair{9, 40}, std::pair{40, 9}, std::pair{3, 3}}) {
        SyntheticMosaic interpolated(size.first, size.second, kBayerPhases[0].filters,
                                     test::texture);
        SyntheticMosaic bordered(size.first, size.second, kBayerPhases[0].filters, test::texture);
        ahd_mod_interpolate_mt(interpolated.image);
        border_interpolate(bordered.image, 6);
        EXPECT_TRUE(interpolated.sameAs(bordered)) << size.first << "x" << size.second;
    }
}

// In the 1x1 case the GRBG phase leaves a single green sample, yet red and blue must also come out
// as 23456.
TEST(LmmseInterpolation, TinyImagesAreInterpolatedByMirroring) {
    for (const auto& size : {std::pair{1, 1}, std::pair{2, 3}, std::pair{7, 5}, std::pair{13, 2}}) {
        SyntheticMosaic mosaic(size.first, size.second, kBayerPhases[2].filters, test::flatGrey);
        lmmse_interpolate_mt(mosaic.image, 0, 0);
        EXPECT_EQ(mosaic.largestError(0), 0) << size.first << "x" << size.second;
    }
}

int marks75 = 0;
void countMark(int percent, int) {
    marks75 += percent == 75;
}

TEST(BayerProgress, EachRunShowsItsSeventyFiveMarkOnce) {
    setProgressHook(countMark);
    for (const auto& algorithm : kAlgorithms)
        for (int runNumber = 0; runNumber < 2; ++runNumber) {
            // Cleared for each run, or the second would read 2; running twice shows whether the
            // mark comes back.
            marks75 = 0;
            SyntheticMosaic mosaic(600, 1100, kBayerPhases[0].filters, test::flatGrey);
            test::withProcessors(2, [&] { algorithm.run(mosaic.image); });
            EXPECT_EQ(marks75, 1) << algorithm.name << " run " << runNumber;
        }
    // Later tests in the same process must not go on counting.
    setProgressHook(nullptr);
}

} // namespace
} // namespace zentavo::converter
