/*
 * Checks the 65536-entry tables that map 16-bit input samples to output values. The parts come
 * first: the gamma curve against LibRaw's own builder, the spline through its control points, and
 * the white input, found by walking each channel's histogram down from the top until too many
 * pixels would clip. The last tests run calcCurve, which joins them: the gamma curve is built for
 * that white and then sent through the spline, unless the output is linear or neutral.
 */
#include "converter/output/tone_curve.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <libraw/libraw.h>
#include <memory>

namespace zentavo::converter {
namespace {

// LibRaw's own curve builder, reached through a subclass, as the reference
// our curve must match value for value.
class ReferenceCurve : public LibRaw {
  public:
    // gamma_curve fills the table inside the LibRaw object, so each call overwrites the last one;
    // the returned vector is a copy that outlives it.
    std::vector<uint16_t> build(double power, double toeSlope, int whiteInput) {
        gamma_curve(power, toeSlope, 2, whiteInput);
        return {imgdata.color.curve, imgdata.color.curve + kCurveSize};
    }
};

TEST(GammaCurve, MatchesLibRawsCurveBuilder) {
    struct Case {
        double power, slope;
        int white;
    };
    // A slope of 0 means a power curve without a linear toe. A white below 65536 clips the inputs
    // above it, so 1000 leaves nearly the whole table clipped.
    const Case cases[] = {{1.0, 1.0, 65536},   {1.0, 1.0, 32768},       {0.45, 4.5, 65536},
                          {0.45, 4.5, 40000},  {1 / 2.4, 12.92, 65536}, {1 / 1.8, 0, 65536},
                          {1 / 2.2, 0, 50000}, {0.45, 4.5, 1000}};
    auto reference = std::make_unique<ReferenceCurve>();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.power << " " << c.slope << " " << c.white);
        EXPECT_EQ(gammaCurve(c.power, c.slope, c.white),
                  reference->build(c.power, c.slope, c.white));
    }
}

TEST(GammaCurve, LinearCurveIsIdentityAndClipsAboveWhite) {
    std::vector<uint16_t> identity = gammaCurve(1.0, 1.0, 65536);
    for (int i = 0; i < kCurveSize; ++i)
        ASSERT_EQ(identity[i], i);
    // Halving the white doubles the output: 1000 * 65536 / 32768 = 2000. Input 32768 would give
    // 65536, one more than 16 bits hold, so the table stays at 65535 from there.
    std::vector<uint16_t> doubled = gammaCurve(1.0, 1.0, 32768);
    EXPECT_EQ(doubled[1000], 2000);
    EXPECT_EQ(doubled[32767], 65534);
    EXPECT_EQ(doubled[32768], 65535);
    EXPECT_EQ(doubled[65535], 65535);
}

TEST(Spline, KeepsItsPointsAndEnds) {
    std::vector<uint16_t> spline(kCurveSize);
    ASSERT_TRUE(calcSplineCurve16(kToneSplinePoints, kToneSplinePointCount, spline.data()));
    EXPECT_EQ(spline[0], 0);
    EXPECT_EQ(spline[19125], 25500);
    EXPECT_EQ(spline[42330], 56100);
    EXPECT_EQ(spline[65535], 65535);
    for (int i = 1; i < kCurveSize; ++i)
        ASSERT_GE(spline[i], spline[i - 1]) << "at " << i;
    // The midtones are lifted.
    EXPECT_GT(spline[10000], 12000);
    EXPECT_GT(spline[30000], 40000);
}

TEST(Spline, OutsideThePointsHoldsTheEndValues) {
    const uint16_t points[] = {1000, 200, 30000, 40000, 60000, 50000};
    std::vector<uint16_t> spline(kCurveSize);
    // The points are a flat list of x, y pairs; the count is in points, not array elements.
    ASSERT_TRUE(calcSplineCurve16(points, 3, spline.data()));
    EXPECT_EQ(spline[0], 200);
    EXPECT_EQ(spline[1000], 200);
    EXPECT_EQ(spline[30000], 40000);
    EXPECT_EQ(spline[60000], 50000);
    EXPECT_EQ(spline[65535], 50000);
}

TEST(Spline, TwoPointsInterpolateLinearly) {
    const uint16_t points[] = {0, 0, 65535, 32767};
    std::vector<uint16_t> spline(kCurveSize);
    ASSERT_TRUE(calcSplineCurve16(points, 2, spline.data()));
    EXPECT_EQ(spline[0], 0);
    EXPECT_EQ(spline[65535], 32767);
    EXPECT_EQ(spline[32768], 16383); // 16383.5 truncates
    EXPECT_EQ(spline[1], 0);         // 0.49997 truncates
}

TEST(Spline, OvershootIsClamped) {
    // Between two points at the edge of the range the spline bulges past it.
    const uint16_t peak[] = {0, 0, 30000, 65535, 35000, 65535, 65535, 0};
    const uint16_t dip[] = {0, 65535, 30000, 0, 35000, 0, 65535, 65535};
    std::vector<uint16_t> spline(kCurveSize);
    // Looks strictly between the two middle points: 30001 to 34999 is 4999 entries, so the
    // expected count means that each of them sits at the limit. The table is captured by
    // reference, so the second call sees the second spline.
    auto countAround = [&](uint16_t value) {
        return std::count(spline.begin() + 30001, spline.begin() + 35000, value);
    };
    ASSERT_TRUE(calcSplineCurve16(peak, 4, spline.data()));
    EXPECT_EQ(countAround(65535), 4999);
    ASSERT_TRUE(calcSplineCurve16(dip, 4, spline.data()));
    EXPECT_EQ(countAround(0), 4999);
}

TEST(Spline, RejectsMissingBufferAndPointsThatDoNotRise) {
    // The last two points share x = 500, and x has to rise strictly: an interval without width has
    // no slope.
    const uint16_t falling[] = {0, 0, 500, 10, 500, 20};
    std::vector<uint16_t> spline(kCurveSize, 7);
    EXPECT_FALSE(calcSplineCurve16(kToneSplinePoints, kToneSplinePointCount, nullptr));
    EXPECT_FALSE(calcSplineCurve16(falling, 3, spline.data()));
    EXPECT_FALSE(calcSplineCurve16(kToneSplinePoints, 0, spline.data()));
}

OutputImage imageWithHistogram(OutputHistogram& histogram, int width, int height) {
    OutputImage output;
    output.width = width;
    output.height = height;
    output.colors = 3;
    output.histogram = &histogram;
    return output;
}

TEST(CurveWhitePoint, BrightestShareOfPixelsMayClip) {
    auto histogram = std::make_unique<OutputHistogram>();
    // 1000 x 1000 pixels: 100 may clip. Channel 1 holds the brightest ones.
    (*histogram)[0][4000] = 1000000;
    (*histogram)[1][6000] = 60; // not more than 100 above bin 5000
    (*histogram)[1][5000] = 41; // the sum exceeds 100 here
    (*histogram)[2][2000] = 1000000;
    OutputImage output = imageWithHistogram(*histogram, 1000, 1000);
    // A bin spans 8 input values. Channel 1 counts 60 pixels at bin 6000 and 101 at bin 5000,
    // where it stops; the other channels stop lower, and the highest stop decides.
    EXPECT_EQ(curveWhiteInput(output), 5000 * 8);

    output.superCcd = true; // 50 may clip: the walk stops at bin 6000
    EXPECT_EQ(curveWhiteInput(output), 6000 * 8);

    output.superCcd = false;
    output.bright = 2.0f;
    EXPECT_EQ(curveWhiteInput(output), 5000 * 4);
}

TEST(CurveWhitePoint, DarkImageStopsAtTheLowestBin) {
    auto histogram = std::make_unique<OutputHistogram>();
    (*histogram)[0][10] = 10000;
    (*histogram)[1][10] = 10000;
    (*histogram)[2][10] = 10000;
    OutputImage output = imageWithHistogram(*histogram, 100, 100);
    // One pixel of 10000 may clip and all lie in bin 10, but the walk goes no lower than bin 32,
    // which limits how far a dark image is brightened.
    EXPECT_EQ(curveWhiteInput(output), 32 * 8);
}

TEST(CurveWhitePoint, FullScaleWithoutAutomaticBrightening) {
    auto histogram = std::make_unique<OutputHistogram>();
    (*histogram)[0][100] = 10000;
    OutputImage output = imageWithHistogram(*histogram, 100, 100);
    // The unary plus turns each lambda into a plain function pointer, since the list needs one
    // element type and every lambda has its own.
    for (auto change :
         {+[](OutputImage& o) { o.noAutoBright = 1; }, +[](OutputImage& o) { o.highlight = 1; },
          +[](OutputImage& o) { o.highlight = 3; },
          +[](OutputImage& o) { o.histogram = nullptr; }}) {
        OutputImage changed = output;
        change(changed);
        EXPECT_EQ(curveWhiteInput(changed), 65536);
    }
    output.highlight = 2; // blending still brightens: one pixel of 10000 may clip
    EXPECT_EQ(curveWhiteInput(output), 100 * 8);
}

TEST(CurveWhitePoint, NonPositiveBrightnessDoesNotOverflow) {
    OutputImage output;
    output.noAutoBright = 1;
    // Brightness divides the white (2.0 halved it above), so zero needs special care: the quotient
    // would not fit in an int.
    output.bright = 0;
    EXPECT_GT(curveWhiteInput(output), 65535);
    std::vector<uint16_t> curve = calcCurve(output);
    EXPECT_LT(curve[65535], 100); // all but black, and well defined
}

TEST(CalcCurve, LinearOutputHasNoSplineEvenWithoutNeutralLook) {
    OutputImage output;
    output.gamm[0] = output.gamm[1] = 1.0;
    output.noAutoBright = 1;
    // This asks for the spline, but a gamma of 1.0 and 1.0 marks the output as linear, and that
    // takes precedence.
    output.neutralLook = false;
    std::vector<uint16_t> curve = calcCurve(output);
    for (int i = 0; i < kCurveSize; ++i)
        ASSERT_EQ(curve[i], i);
}

TEST(CalcCurve, GammaOutputIsReshapedUnlessNeutral) {
    OutputImage output;
    output.noAutoBright = 1;
    const std::vector<uint16_t> gamma = gammaCurve(0.45, 4.5, 65536);
    std::vector<uint16_t> spline(kCurveSize);
    calcSplineCurve16(kToneSplinePoints, kToneSplinePointCount, spline.data());

    output.neutralLook = true;
    EXPECT_EQ(calcCurve(output), gamma);

    output.neutralLook = false;
    std::vector<uint16_t> curve = calcCurve(output);
    // The spline is indexed with the gamma curve's output, not with the raw input; the order of
    // the two matters.
    for (int i = 0; i < kCurveSize; i += 97)
        ASSERT_EQ(curve[i], spline[gamma[i]]) << "at " << i;
    EXPECT_NE(curve, gamma);
}

} // namespace
} // namespace zentavo::converter
