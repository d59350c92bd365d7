#include "metadata/lens_name_parser.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace zentavo {
namespace {

// Fields a name says nothing about keep these values.
constexpr int untouchedFocal = -7;
constexpr double untouchedAperture = -0.5;

struct ParsedName {
    int minFocal = untouchedFocal;
    int maxFocal = untouchedFocal;
    double atMinFocal = untouchedAperture;
    double atMaxFocal = untouchedAperture;
};

struct NameCase {
    const char* name;
    ParsedName expected;
};

class LensNameParser : public testing::TestWithParam<NameCase> {};

TEST_P(LensNameParser, ReadsRangesFromTheName) {
    const NameCase& example = GetParam();
    // A heap copy of exactly the name's size lets AddressSanitizer see any
    // read before or after it.
    const std::size_t size = std::strlen(example.name) + 1;
    char* name = new char[size];
    std::memcpy(name, example.name, size);
    ParsedName parsed;
    EXPECT_EQ(getLensInfoFromName(name, parsed.minFocal, parsed.maxFocal, parsed.atMinFocal,
                                  parsed.atMaxFocal),
              1);
    delete[] name;
    EXPECT_EQ(parsed.minFocal, example.expected.minFocal);
    EXPECT_EQ(parsed.maxFocal, example.expected.maxFocal);
    EXPECT_DOUBLE_EQ(parsed.atMinFocal, example.expected.atMinFocal);
    EXPECT_DOUBLE_EQ(parsed.atMaxFocal, example.expected.atMaxFocal);
}

constexpr int same = untouchedFocal;
constexpr double kept = untouchedAperture;

INSTANTIATE_TEST_SUITE_P(
    Names, LensNameParser,
    testing::Values(
        // The "-" of "AT-X" follows a letter and is passed over.
        NameCase{"Tokina AT-X 124 AF PRO DX II (AF 12-24mm f/4)", {12, 24, 4, 4}},
        // The first "-" after "f/" is the one of "IF-ED", with no numbers round it.
        NameCase{"AF-S DX Zoom-Nikkor 12-24mm f/4G IF-ED", {12, 24, 0, 0}},
        NameCase{"Sigma 18-50mm f/3.5-5.6 DC", {18, 50, 3.5, 5.6}},
        NameCase{"17mm f/3.5", {17, 17, 3.5, 3.5}},
        NameCase{"af-s nikkor 70-200mm f/2.8g ed vr ii", {70, 200, 2.8, 2.8}},
        NameCase{"ef24-105mm f/4l is usm", {24, 105, 4, 4}},
        NameCase{"16.5-135mm f/3.5-5.6", {16, 135, 3.5, 5.6}},
        NameCase{"AF Nikkor 50mm", {50, 50, kept, kept}},
        // Neither a range nor "mm" nor "f/": nothing is read.
        NameCase{"Carl Zeiss Distagon T* 3.5/18 ZF.2", {same, same, kept, kept}},
        NameCase{"Manual Lens No CPU", {same, same, kept, kept}},
        // Markers at the very ends of the name.
        NameCase{"-", {same, same, kept, kept}}, NameCase{"-18mm", {18, 18, kept, kept}},
        NameCase{"18-", {18, 0, kept, kept}}, NameCase{"mm", {0, 0, kept, kept}},
        NameCase{"50mm f/", {50, 50, 0, 0}},
        // Here the "-" after "2.8" also counts as a focal range.
        NameCase{"f/2.8-", {2, 0, 2.8, 0}}, NameCase{"f/-", {same, same, 0, 0}},
        // Absurd numbers stay within int.
        NameCase{"99999999999999999999-3mm", {INT_MAX, 3, kept, kept}}));

TEST(LensNameParser, EmptyNameChangesNothing) {
    ParsedName parsed;
    EXPECT_EQ(getLensInfoFromName("", parsed.minFocal, parsed.maxFocal, parsed.atMinFocal,
                                  parsed.atMaxFocal),
              0);
    EXPECT_EQ(getLensInfoFromName(nullptr, parsed.minFocal, parsed.maxFocal, parsed.atMinFocal,
                                  parsed.atMaxFocal),
              0);
    EXPECT_EQ(parsed.minFocal, untouchedFocal);
    EXPECT_EQ(parsed.maxFocal, untouchedFocal);
    EXPECT_EQ(parsed.atMinFocal, untouchedAperture);
    EXPECT_EQ(parsed.atMaxFocal, untouchedAperture);
}

TEST(LensNameParser, NumberReadersStopAtTheRunOfDigitsAndDots) {
    const std::string text = "AF 12.5-24mm";
    const char* dash = text.c_str() + text.find('-');
    EXPECT_DOUBLE_EQ(getStrValueBefore(text.c_str(), dash), 12.5);
    EXPECT_DOUBLE_EQ(getStrValueAfter(dash), 24);
    // Nothing before the start of the text, nothing after its end.
    EXPECT_DOUBLE_EQ(getStrValueBefore(text.c_str(), text.c_str()), 0);
    EXPECT_DOUBLE_EQ(getStrValueAfter(text.c_str() + text.size() - 1), 0);
    // A run with two dots reads up to the second one; a lone dot reads 0.
    const std::string dotted = "1.2.3-.";
    const char* dottedDash = dotted.c_str() + 5;
    EXPECT_DOUBLE_EQ(getStrValueBefore(dotted.c_str(), dottedDash), 1.2);
    EXPECT_DOUBLE_EQ(getStrValueAfter(dottedDash), 0);
}

} // namespace
} // namespace zentavo
