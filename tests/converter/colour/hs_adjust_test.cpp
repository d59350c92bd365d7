/*
 * Checks the camera-dependent hue and saturation correction at three levels: the lookup by camera
 * names, the arithmetic on one pixel, and the pass over a whole image with its histogram. Hue is a
 * turn in degrees and saturation a percentage, so 0 and 100 together mean no change. The image
 * tests use a one-row picture whose buffers the test owns, so they can read the result straight
 * back.
 */
#include "converter/colour/hs_adjust.h"

#include <gtest/gtest.h>
#include <vector>

using namespace zentavo::converter;

TEST(HsAdjust, CameraTable) {
    struct Case {
        const char* make;
        const char* model;
        bool neutral;
        int hue, sat;
    } cases[] = {
        {"Google", "Pixel 4 XL", false, -25, 240},
        {"Google", "Pixel 4 XL", true, -25, 100}, // neutral keeps the hue turn
        {"Google", "Pixel 3a", false, 0, 180},
        {"Google", "Pixel 2", false, 0, 160}, // first match wins over later rows
        {"LGE", "Nexus 5X", false, 0, 180},
        {"LGE", "Nexus 5X", true, 0, 100},      // nothing left to do
        {"Samsung", "SM-G950F", false, 0, 120}, // contains
        {"Samsung", "GX20", false, -10, 180},
        {"Samsung", "GX20 ", false, 0, 100}, // equal means equal
        {"HTC", "10", false, -20, 200},
        {"HTC", "U12+", false, 5, 120},
        {"Xiaomi", "MI 8", false, 0, 160},
        {"google", "MI 8", false, 0, 160},
        {"HMD Global", "Nokia 8.3 5G", false, 10, 300},
        {"Canon", "EOS 6D", false, 0, 100},
        {"google", "Pixel 4", false, 0, 100}, // maker must match exactly
    };
    for (const Case& c : cases) {
        const HueSaturation look = chooseHueSaturation({c.make, c.model}, c.neutral);
        EXPECT_EQ(look.hue, c.hue) << c.make << " " << c.model;
        EXPECT_EQ(look.sat, c.sat) << c.make << " " << c.model;
    }
}

// Phones write makers that LibRaw renames ("LGE" becomes "LG", "google"
// "Google"); the table's rows still find them by the stored names.
TEST(HsAdjust, StoredNamesMatchWhereTheNormalisedOnesDoNot) {
    // The two Nexus 5X rows differ only in the stored maker: LGE finds the entry with saturation
    // 180, while LG finds none and gives the neutral 0 and 100.
    struct Case {
        CameraNames camera;
        int hue, sat;
    } cases[] = {
        {{"LG", "Nexus 5X", "LGE", "Nexus 5X"}, 0, 180},
        {{"LG", "LG-H815", "LG Mobile", "LG-H815 "}, -10, 160}, // stored blanks ignored
        {{"Google", "MI 8", "google", "MI 8"}, 0, 160},
        {{"LG", "Nexus 5X", "LG", "Nexus 5X"}, 0, 100},
        {{"Google", "Pixel 5", "Google", "Pixel 5"}, -25, 240},
    };
    for (const Case& c : cases) {
        const HueSaturation look = chooseHueSaturation(c.camera, false);
        EXPECT_EQ(look.hue, c.hue) << c.camera.storedMake << " " << c.camera.model;
        EXPECT_EQ(look.sat, c.sat) << c.camera.storedMake << " " << c.camera.model;
    }
}

// Saturation scales each channel's distance from the lightness, the mean of the smallest and
// largest channel. For 100, 30000, 65535 that is 32817.5; at 300 % the middle channel becomes
// 32817.5 - 3 * 2817.5 = 24365, and the outer two run past the range and clamp.
TEST(HsAdjust, SaturationExamples) {
    struct Case {
        int in[3];
        int sat;
        int out[3];
    } cases[] = {
        {{1000, 2000, 3000}, 200, {0, 2000, 4000}},
        {{30000, 30000, 30000}, 300, {30000, 30000, 30000}}, // grey stays
        {{1000, 2000, 3000}, 50, {1500, 2000, 2500}},
        {{0, 60000, 65535}, 300, {0, 65535, 65535}},   // clamped above
        {{100, 30000, 65535}, 300, {0, 24365, 65535}}, // and below
    };
    for (const Case& c : cases) {
        int rgb[3] = {c.in[0], c.in[1], c.in[2]};
        adjustPixel(rgb, {0, c.sat});
        EXPECT_EQ(rgb[0], c.out[0]);
        EXPECT_EQ(rgb[1], c.out[1]);
        EXPECT_EQ(rgb[2], c.out[2]);
    }
}

TEST(HsAdjust, HueTurnMovesPrimaries) {
    int rgb[3] = {65535, 0, 0};
    adjustPixel(rgb, {120, 100}); // red turned by a third becomes green
    EXPECT_LE(rgb[0], 2);
    EXPECT_GE(rgb[1], 65530);
    EXPECT_LE(rgb[2], 2);
}

namespace {

// The image holds pointers into the pixels and histogram of the same object, so a copy would still
// point at the original's buffers. Each pixel takes four values, the fourth being 0, which puts
// the second pixel's red at index 4.
struct SmallImage {
    std::vector<uint16_t> pixels;
    Histogram histogram{};
    ColourImage image;
    explicit SmallImage(std::initializer_list<std::array<uint16_t, 3>> rgb) {
        for (const auto& p : rgb)
            pixels.insert(pixels.end(), {p[0], p[1], p[2], 0});
        // Taken only after the last insert, because a growing vector moves its storage.
        image.image = reinterpret_cast<uint16_t(*)[4]>(pixels.data());
        image.width = int(rgb.size());
        image.height = 1;
        image.histogram = &histogram;
        histogram[0][0] = 12345; // left by the conversion
    }
};

} // namespace

TEST(HsAdjust, ImageOfCameraWithoutEntryIsUntouched) {
    SmallImage small{{1000, 2000, 3000}};
    hs_adjust(small.image, {{"Canon", "EOS 6D"}, false, true});
    EXPECT_EQ(small.pixels[0], 1000);
    EXPECT_EQ(small.pixels[2], 3000);
    EXPECT_EQ(small.histogram[0][0], 12345u);
}

TEST(HsAdjust, ImageOfTableCameraIsAdjustedAndCounted) {
    SmallImage small{{1000, 2000, 3000}, {8, 8, 8}};
    hs_adjust(small.image, {{"HTC", "One A9"}, false, true}); // hue -55, sat 150
    EXPECT_NE(small.pixels[0], 1000);
    EXPECT_EQ(small.pixels[4], 8); // grey keeps its value under any turn
    // Bins are 8 values wide, so the grey 8 lands in bin 1. The other pixel turns from 210 to 155
    // degrees, where red is still the smallest channel and drops to about 500, far above these two
    // bins. A leftover 12345 would show in the sum.
    EXPECT_EQ(small.histogram[0][0] + small.histogram[0][1], 1u) << "old counts dropped";
    uint32_t total = 0;
    for (uint32_t count : small.histogram[1])
        total += count;
    EXPECT_EQ(total, 2u);
}

TEST(HsAdjust, OffWithoutCameraMatrixOrInDocumentMode) {
    SmallImage small{{1000, 2000, 3000}};
    hs_adjust(small.image, {{"HTC", "10"}, false, false});
    EXPECT_EQ(small.pixels[0], 1000);
    // The first call changed nothing, so the same image serves again. The camera has an entry and
    // the matrix flag is now true, which leaves document mode as the one reason to skip.
    small.image.documentMode = 1;
    hs_adjust(small.image, {{"HTC", "10"}, false, true});
    EXPECT_EQ(small.pixels[0], 1000);
}
