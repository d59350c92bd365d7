/*
 * Checks the conversion from camera colours to an output space: its arithmetic, its histogram, the
 * settings that switch it off, and that the number of workers does not change the result. Each
 * test builds a reproducible random image, sets the output space, converts in place and reads back
 * pixels, colour count and profile. The processor count is a global override, so the threaded
 * tests share a fixture that clears it.
 */
#include "converter/colour/hs_adjust.h"
#include "converter/colour/rgb_conversion.h"
#include "converter/common/thread_engine.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <vector>

using namespace zentavo::converter;

namespace {

// The image points into this object's own pixels and histogram, so it must stay where it was
// built. Equal sizes and seeds give equal pixels, which lets two instances be compared after
// different runs.
struct TestImage {
    std::vector<uint16_t> pixels;
    Histogram histogram{};
    ColourImage image;
    TestImage(int width, int height, int colors, unsigned seed) {
        std::mt19937 random(seed);
        pixels.resize(size_t(width) * height * 4);
        for (auto& value : pixels)
            value = uint16_t(random() & 0xffff);
        image.image = reinterpret_cast<uint16_t(*)[4]>(pixels.data());
        image.width = width;
        image.height = height;
        image.colors = colors;
        const float camera[3][4] = {
            {1.8f, -0.6f, -0.2f, 0.1f}, {-0.3f, 1.5f, -0.2f, 0.05f}, {0.0f, -0.5f, 1.5f, 0.1f}};
        std::memcpy(image.rgbCam, camera, sizeof camera);
        image.histogram = &histogram;
    }
};

class ColourThreads : public ::testing::Test {
  protected:
    void TearDown() override { overrideProcessorCountForTesting(0); }
};

} // namespace

// Neither 97 rows nor 29197 pixels divide evenly by 16, so the workers get unequal shares. Space 0
// leaves the pixels raw, which covers that path under threads too.
TEST_F(ColourThreads, SixteenWorkersGiveTheSameImageAsOne) {
    for (int space : {0, 1, 4}) {
        TestImage one(301, 97, 4, 7), sixteen(301, 97, 4, 7);
        one.image.outputColor = sixteen.image.outputColor = space;
        overrideProcessorCountForTesting(1);
        convert_to_rgb_new(one.image);
        hs_adjust(one.image, {{"Google", "Pixel 4"}, false, true});
        overrideProcessorCountForTesting(16);
        convert_to_rgb_new(sixteen.image);
        hs_adjust(sixteen.image, {{"Google", "Pixel 4"}, false, true});
        EXPECT_EQ(one.pixels, sixteen.pixels) << space;
        EXPECT_EQ(one.histogram, sixteen.histogram) << space;
        EXPECT_EQ(one.image.iccProfile, sixteen.image.iccProfile);
    }
}

TEST_F(ColourThreads, HistogramCountsEveryPixelOnce) {
    overrideProcessorCountForTesting(16);
    TestImage test(123, 45, 3, 3);
    test.image.outputColor = 1;
    convert_to_rgb_new(test.image);
    for (int c = 0; c < 3; ++c) {
        const uint64_t total =
            std::accumulate(test.histogram[c].begin(), test.histogram[c].end(), uint64_t(0));
        EXPECT_EQ(total, 123u * 45u);
    }
    // Bins follow the values.
    Histogram expected{};
    // Four values make one pixel. Shifting by 3 puts 8 neighbouring values in a bin, so 65535
    // falls in bin 8191.
    for (size_t i = 0; i < test.pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            ++expected[c][test.pixels[i + c] >> 3];
    EXPECT_EQ(test.histogram, expected);
}

TEST(RgbConversion, PixelIsOutCamTimesCameraValuesClamped) {
    TestImage test(2, 1, 3, 1);
    // The second pixel has only its first colour set, so each result is outCam[c][0] times 65535:
    // a coefficient above 1 passes white and a negative one falls below 0.
    const uint16_t in[2][4] = {{10000, 20000, 30000, 0}, {65535, 0, 0, 0}};
    std::memcpy(test.pixels.data(), in, sizeof in);
    test.image.outputColor = 1;
    convert_to_rgb_new(test.image);
    // The test image sets only rgbCam, so outCam is read after the call. The sum is cut to an
    // integer before clamping and adds its terms in a fixed order, since float rounding could
    // otherwise differ by one.
    for (int c = 0; c < 3; ++c) {
        float sum = 0;
        for (int k = 0; k < 3; ++k)
            sum += test.image.outCam[c][k] * in[0][k];
        EXPECT_EQ(test.pixels[c], std::clamp(int(sum), 0, 65535));
    }
    EXPECT_EQ(test.pixels[4 + 1], 0) << "negative result clamps to 0";
    EXPECT_EQ(test.pixels[4 + 0], 65535) << "result beyond white clamps";
    EXPECT_FALSE(test.image.iccProfile.empty());
}

// Each case departs in one setting from space 1 with three colours and a matrix, which does
// convert, so every one of these conditions must be enough by itself.
TEST(RgbConversion, RawColourLeavesPixelsAndBuildsNoProfile) {
    struct Case {
        int outputColor, documentMode, colors;
        bool noMatrix;
    } cases[] = {
        {0, 0, 3, false}, {6, 0, 3, false}, {1, 1, 3, false}, {1, 0, 1, false}, {1, 0, 3, true}};
    for (const Case& c : cases) {
        TestImage test(5, 3, c.colors, 11);
        const auto before = test.pixels;
        test.image.outputColor = c.outputColor;
        test.image.documentMode = c.documentMode;
        test.image.noColourMatrix = c.noMatrix;
        convert_to_rgb_new(test.image);
        EXPECT_EQ(test.pixels, before);
        EXPECT_TRUE(test.image.rawColour);
        EXPECT_TRUE(test.image.iccProfile.empty());
    }
}

// The colour count is an output as well as an input: code that runs after a conversion has to read
// it again.
TEST(RgbConversion, FourColoursBecomeThree) {
    TestImage converted(4, 4, 4, 5), raw(4, 4, 4, 5);
    converted.image.outputColor = 2;
    convert_to_rgb_new(converted.image);
    EXPECT_EQ(converted.image.colors, 3);
    raw.image.outputColor = 0;
    convert_to_rgb_new(raw.image);
    EXPECT_EQ(raw.image.colors, 4);
}
