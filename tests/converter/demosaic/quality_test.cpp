// Regression guard for demosaic quality: CPSNR on a few of the standard
// pictures must stay near what the algorithms reach today. The full table
// and the set targets are the job of tools/demosaic-quality.

#include "demosaic-quality/quality.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace zentavo::quality {
namespace {

struct Expectation {
    const char* picture; // under the test data folder
    const char* algorithm;
    double floor; // dB: today's value less a safety margin of 0.25 dB
};

const Expectation kExpectations[] = {
    {"kodak/kodim03.png", "AMaZE", 42.70},
    {"kodak/kodim19.png", "AMaZE", 39.65},
    {"mcm/5.tif", "AMaZE", 32.95},
    {"kodak/kodim03.png", "AFD", 41.10},
    {"kodak/kodim19.png", "AFD", 36.00},
    {"mcm/5.tif", "AFD", 31.80},
    {"kodak/kodim03.png", "LMMSE", 42.35},
    {"kodak/kodim19.png", "LMMSE", 40.60},
    {"mcm/5.tif", "LMMSE", 31.00},
    {"kodak/kodim03.png", "AHD-mod", 41.10},
    {"kodak/kodim19.png", "AHD-mod", 37.20},
    {"mcm/5.tif", "AHD-mod", 31.95},
    {"kodak/kodim03.png", "X-Trans 3-pass", 40.30},
    {"kodak/kodim19.png", "X-Trans 3-pass", 36.05},
    {"mcm/5.tif", "X-Trans 3-pass", 32.10},
    {"kodak/kodim03.png", "X-Trans 1-pass", 40.10},
    {"kodak/kodim19.png", "X-Trans 1-pass", 35.95},
    {"mcm/5.tif", "X-Trans 1-pass", 32.10},
};

const Algorithm& algorithmNamed(const std::string& name) {
    for (const Algorithm& algorithm : allAlgorithms())
        if (algorithm.name == name)
            return algorithm;
    throw std::runtime_error("no algorithm " + name);
}

TEST(DemosaicQuality, StaysAboveTheRecordedFloors) {
    for (const Expectation& expected : kExpectations) {
        SCOPED_TRACE(testing::Message() << expected.algorithm << " on " << expected.picture);
        ZENTAVO_TESTDATA_FILE(path, expected.picture);
        const mkraw::RgbImage picture = mkraw::readPicture(path);
        const std::optional<double> cpsnr =
            measureCpsnr(picture, algorithmNamed(expected.algorithm));
        ASSERT_TRUE(cpsnr.has_value());
        EXPECT_GE(*cpsnr, expected.floor);
    }
}

// Ours must stay clearly ahead of LibRaw's AHD on the same mosaic.
TEST(DemosaicQuality, AmazeBeatsLibRawAhd) {
    ZENTAVO_TESTDATA_FILE(path, "kodak/kodim19.png");
    const mkraw::RgbImage picture = mkraw::readPicture(path);
    const auto amaze = measureCpsnr(picture, algorithmNamed("AMaZE"));
    const auto ahd = measureCpsnr(picture, algorithmNamed("LibRaw AHD"));
    ASSERT_TRUE(amaze && ahd);
    EXPECT_GT(*amaze, *ahd + 1.5);
}

// LibRaw's one-pass X-Trans interpolation leaves directions of the 2x2
// greens without red and blue; ours must stay clearly ahead of it.
TEST(DemosaicQuality, XtransOnePassBeatsLibRawsOnePass) {
    ZENTAVO_TESTDATA_FILE(path, "kodak/kodim03.png");
    const mkraw::RgbImage picture = mkraw::readPicture(path);
    const auto ours = measureCpsnr(picture, algorithmNamed("X-Trans 1-pass"));
    const auto theirs = measureCpsnr(picture, algorithmNamed("LibRaw X-Trans 1-pass"));
    ASSERT_TRUE(ours && theirs);
    EXPECT_GT(*ours, *theirs + 0.5);
}

} // namespace
} // namespace zentavo::quality
