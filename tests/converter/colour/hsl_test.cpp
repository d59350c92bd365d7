/*
 * Checks the integer conversion between RGB and HSL, both on a 0 to 65535 scale, against known
 * colours, over a grid of round trips and on greys. The functions work in place: hue, saturation
 * and lightness replace red, green and blue in that order.
 */
#include "converter/colour/hsl.h"

#include <gtest/gtest.h>

using namespace zentavo::converter;

namespace {

struct Rgb {
    int r, g, b;
};

Rgb roundTrip(Rgb in) {
    rgb2hsl_fast16(in.r, in.g, in.b);
    hsl2rgb_fast16(in.r, in.g, in.b);
    return in;
}

} // namespace

TEST(Hsl, KnownColours) {
    // The full hue circle is 65535, so green at a third is 21845 and magenta at 5/6 is 54612 after
    // truncation. Lightness is the mean of the smallest and largest channel: 65535 / 2 gives
    // 32767.
    struct Case {
        Rgb rgb, hsl;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{65535, 65535, 65535}, {0, 0, 65535}},
        {{32768, 32768, 32768}, {0, 0, 32768}},
        {{65535, 0, 0}, {0, 65535, 32767}},
        {{0, 65535, 0}, {21845, 65535, 32767}},
        {{0, 0, 65535}, {43690, 65535, 32767}},
        {{65535, 0, 65535}, {54612, 65535, 32767}}, // magenta: hue 5/6
    };
    for (const Case& c : cases) {
        Rgb value = c.rgb;
        rgb2hsl_fast16(value.r, value.g, value.b);
        EXPECT_EQ(value.r, c.hsl.r) << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b;
        EXPECT_EQ(value.g, c.hsl.g);
        EXPECT_EQ(value.b, c.hsl.b);
    }
}

TEST(Hsl, RoundTripStaysWithinTruncation) {
    // Both directions truncate, so a round trip may lose a few units (about
    // 0.01 %), never more.
    int worst = 0;
    // A step of 4369 is 65535 / 15, giving 16 levels per channel with both ends included.
    for (int r = 0; r <= 65535; r += 4369)
        for (int g = 0; g <= 65535; g += 4369)
            for (int b = 0; b <= 65535; b += 4369) {
                const Rgb back = roundTrip({r, g, b});
                worst = std::max(
                    {worst, std::abs(back.r - r), std::abs(back.g - g), std::abs(back.b - b)});
            }
    EXPECT_LE(worst, 8);
}

// In a grey the largest and smallest channel are equal, and hue would divide by their difference,
// so this case needs its own answer.
TEST(Hsl, GreyHasNoHueOrSaturation) {
    for (int v : {1, 1000, 40000, 65534}) {
        int r = v, g = v, b = v;
        rgb2hsl_fast16(r, g, b);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(g, 0);
        EXPECT_EQ(b, v);
    }
}
