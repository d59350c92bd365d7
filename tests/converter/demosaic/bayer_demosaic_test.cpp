#include "converter/common/progress.h"
#include "converter/common/thread_engine.h"
#include "converter/demosaic/demosaic.h"
#include "synthetic_mosaic.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace zentavo::converter {
namespace {

using test::kBayerPhases;
using test::Rgb;
using test::SyntheticMosaic;

// To add an algorithm, add a row to the table below; the border also decides how much of the edge
// the gradient test leaves out.
struct BayerAlgorithm {
    const char* name;
    void (*run)(MosaicImage&);
    std::vector<int> progressMarks; // in the order shown, once per run
    int border;                     // pixels at the edge left to the border fill
};

const BayerAlgorithm kAlgorithms[] = {
    {"AMaZE", amaze_interpolate_mt, {62, 75, 88}, 0},
    {"AFD", [](MosaicImage& image) { afd_interpolate(image, 1); }, {75}, 7},
    // more passes take the image as one tile, which shows no mark
    {"AFD3passes", [](MosaicImage& image) { afd_interpolate(image, 3); }, {}, 9},
};

// A picture with edges, texture and smooth parts, so that every branch of an
// algorithm sees some pixels.
Rgb texturedPicture(int row, int col) {
    const double wave = std::sin(row * 0.31) * std::cos(col * 0.17);
    const bool stripe = (row / 9 + col / 13) % 2 == 0;
    // Unsigned arithmetic wraps in a defined way, so the noise, 0 to 996, is the same on every run
    // and both mosaics see the same picture.
    const unsigned noise = (row * 7919u + col * 104729u) % 997u;
    // Clamped while still a double, because converting an out-of-range double to an integer is
    // undefined. Blue can reach 25000 + 10000 + 30000 + 4980 = 69980.
    auto level = [](double v) { return static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0)); };
    return {level(20000 + 15000 * wave + (stripe ? 9000 : 0) + noise * 4),
            level(30000 + 12000 * wave + (stripe ? -7000 : 3000) + noise * 3),
            level(25000 - 10000 * wave + (col % 40 < 3 ? 30000 : 0) + noise * 5)};
}

// Smooth in every channel, with different slopes per channel.
Rgb gradientPicture(int row, int col) {
    // These casts do not clamp, so the picture size has a limit. At 420 x 350, the largest used,
    // red peaks at 33485, green at 40470, and blue falls no lower than 32450.
    return {static_cast<uint16_t>(8000 + 40 * col + 25 * row),
            static_cast<uint16_t>(30000 - 10 * col + 30 * row),
            static_cast<uint16_t>(52000 - 30 * col - 20 * row)};
}

Rgb greyPicture(int, int) {
    return {23130, 23130, 23130};
}

class BayerDemosaicTest : public ::testing::TestWithParam<BayerAlgorithm> {
  protected:
    void TearDown() override {
        overrideProcessorCountForTesting(0);
        setProgressHook(nullptr);
    }
};

TEST_P(BayerDemosaicTest, SixteenThreadsGiveTheSameResultAsOne) {
    const BayerAlgorithm& algorithm = GetParam();
    // several tiles in both directions, with a short last tile
    const int width = 517, height = 391;
    for (const auto& phase : kBayerPhases) {
        SCOPED_TRACE(phase.name);
        SyntheticMosaic single(width, height, phase.filters, texturedPicture);
        SyntheticMosaic parallel(width, height, phase.filters, texturedPicture);
        overrideProcessorCountForTesting(1);
        algorithm.run(single.image);
        // Confirms that the override took hold; otherwise the comparison could pass with both runs
        // on the same number of threads.
        EXPECT_EQ(mt.nThreads, 1);
        overrideProcessorCountForTesting(16);
        algorithm.run(parallel.image);
        EXPECT_EQ(mt.nThreads, 16);
        EXPECT_TRUE(single.sameAs(parallel));
        // and something was interpolated at all
        EXPECT_LT(single.largestError(12), 40000);
    }
}

TEST_P(BayerDemosaicTest, FlatGreyIsReproducedExactly) {
    const BayerAlgorithm& algorithm = GetParam();
    for (const auto& phase : kBayerPhases)
        for (auto [width, height] : {std::pair{400, 300}, {37, 29}, {12, 9}}) {
            SCOPED_TRACE(testing::Message() << phase.name << " " << width << "x" << height);
            // At 12 x 9 the AFD borders of 7 and 9 pixels meet from both sides, so the border fill
            // alone has to produce the whole picture.
            SyntheticMosaic mosaic(width, height, phase.filters, greyPicture);
            algorithm.run(mosaic.image);
            EXPECT_EQ(mosaic.largestError(0), 0);
        }
}

TEST_P(BayerDemosaicTest, SmoothGradientStaysWithinATenthOfAPercent) {
    const BayerAlgorithm& algorithm = GetParam();
    const int tolerance = 66; // 0.1 % of full scale
    for (const auto& phase : kBayerPhases)
        for (auto [width, height] : {std::pair{420, 350}, {60, 45}}) {
            SCOPED_TRACE(testing::Message() << phase.name << " " << width << "x" << height);
            SyntheticMosaic mosaic(width, height, phase.filters, gradientPicture);
            algorithm.run(mosaic.image);
            // Edge pixels have neighbours on one side only, which biases a mean on a slope. At
            // least two pixels are therefore left out, even for AMaZE with its border of 0.
            EXPECT_LE(mosaic.largestError(std::max(algorithm.border, 2)), tolerance);
        }
}

// More passes take the whole image as one tile, whose rows are as wide as
// the image: each worker's scratch row must hold a whole row of weights.
TEST(AfdPasses, WideImagesGiveTheSameResultOnSixteenThreadsAsOnOne) {
    SyntheticMosaic single(4400, 24, kBayerPhases[0].filters, texturedPicture);
    SyntheticMosaic parallel(4400, 24, kBayerPhases[0].filters, texturedPicture);
    overrideProcessorCountForTesting(1);
    afd_interpolate(single.image, 2);
    overrideProcessorCountForTesting(16);
    afd_interpolate(parallel.image, 2);
    overrideProcessorCountForTesting(0);
    EXPECT_TRUE(single.sameAs(parallel));
    EXPECT_LT(single.largestError(8), 40000);
}

// At namespace scope because the hook below captures nothing.
std::vector<int> shownMarks;

TEST_P(BayerDemosaicTest, ShowsEachProgressMarkOncePerRun) {
    const BayerAlgorithm& algorithm = GetParam();
    setProgressHook([](int percent, int step) {
        EXPECT_EQ(step, 1);
        shownMarks.push_back(percent);
    });
    overrideProcessorCountForTesting(16);
    // The second run shows that the marks start afresh for each image and are not used up by the
    // first.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        shownMarks.clear();
        SyntheticMosaic mosaic(300, 1100, kBayerPhases[0].filters, greyPicture);
        algorithm.run(mosaic.image);
        EXPECT_EQ(shownMarks, algorithm.progressMarks);
    }
}

TEST_P(BayerDemosaicTest, LeavesNonBayerImagesAlone) {
    const BayerAlgorithm& algorithm = GetParam();
    SyntheticMosaic mosaic(50, 40, 9, greyPicture); // X-Trans code, zero pattern
    SyntheticMosaic untouched(50, 40, 9, greyPicture);
    algorithm.run(mosaic.image);
    EXPECT_TRUE(mosaic.sameAs(untouched));
}

// GoogleTest accepts only letters, digits and underscores in these names, so the table's names
// must have no spaces or hyphens.
INSTANTIATE_TEST_SUITE_P(Algorithms, BayerDemosaicTest, ::testing::ValuesIn(kAlgorithms),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zentavo::converter
