/*
 * Checks the Nikon lens lookup from a key to a name and its ranges, from ranges to a name and key,
 * and from both together, which is what tells lenses with a shared key apart. Expected names and
 * keys are written out here, so changing those table rows, or putting another match before them,
 * fails these tests. Where a miss is tested, the outputs start with recognisable values to show
 * that nothing was written.
 */
#include "metadata/lens_lookup.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace zentavo {
namespace {

constexpr uint64_t sigma18to50 = 0x26402D502C3C1C06;
// This key and the next each belong to two rows, so row order or the ranges decide which lens is
// meant.
constexpr uint64_t nikkorOrTokina12to24 = 0x7A3C1F3730307E06;
constexpr uint64_t samyang10or14 = 0x4A482424240C4D02;

TEST(NikonMake, StoredAndNormalisedNikonMakesOnly) {
    EXPECT_TRUE(isNikonMake("NIKON CORPORATION"));
    EXPECT_TRUE(isNikonMake("NIKON"));
    EXPECT_TRUE(isNikonMake("Nikon"));
    // Case counts: the short name passes as "NIKON" or "Nikon", the long one only in capitals.
    EXPECT_FALSE(isNikonMake("nikon"));
    EXPECT_FALSE(isNikonMake("Nikon Corporation"));
    EXPECT_FALSE(isNikonMake("Canon"));
    EXPECT_FALSE(isNikonMake(""));
    EXPECT_FALSE(isNikonMake(nullptr));
}

TEST(LensInfoFromId, NamesAndParsesTheFirstRowOfTheKey) {
    char name[256] = {};
    // Starting from 0, the ranges can only come from parsing the name found: "18-50mm f/3.5-5.6"
    // gives 18, 50, 3.5 and 5.6.
    int minFocal = 0, maxFocal = 0;
    double atMin = 0, atMax = 0;
    EXPECT_EQ(getLensInfoFromID("NIKON CORPORATION", sigma18to50, name, &minFocal, &maxFocal,
                                &atMin, &atMax),
              1);
    EXPECT_STREQ(name, "Sigma 18-50mm f/3.5-5.6 DC");
    EXPECT_EQ(minFocal, 18);
    EXPECT_EQ(maxFocal, 50);
    EXPECT_DOUBLE_EQ(atMin, 3.5);
    EXPECT_DOUBLE_EQ(atMax, 5.6);

    // Without range outputs the result is 0 even on a hit.
    EXPECT_EQ(
        getLensInfoFromID("Nikon", nikkorOrTokina12to24, name, nullptr, nullptr, nullptr, nullptr),
        0);
    EXPECT_STREQ(name, "AF-S DX Zoom-Nikkor 12-24mm f/4G IF-ED");
}

// A result of 1 means that a name was parsed into the ranges, not that the key was found.
TEST(LensInfoFromId, MissLeavesTheNameAsItWas) {
    const struct {
        const char* make;
        // The first key has no row; the other two use a key that has one, so there it is the make
        // that prevents the hit.
        uint64_t key;
    } misses[] = {{"NIKON", 0x1234}, {"Canon", sigma18to50}, {"nikon", sigma18to50}};
    for (const auto& miss : misses) {
        char name[256] = "17mm f/2";
        int minFocal = 0, maxFocal = 0;
        double atMin = 0, atMax = 0;
        // The caller's text is what gets parsed then.
        EXPECT_EQ(
            getLensInfoFromID(miss.make, miss.key, name, &minFocal, &maxFocal, &atMin, &atMax), 1);
        EXPECT_STREQ(name, "17mm f/2");
        EXPECT_EQ(minFocal, 17);
        // Into the scratch buffer nothing is found, so nothing is parsed.
        int untouched = 99;
        // With 99 as the start value, even a stray write of 0 would show.
        EXPECT_EQ(
            getLensInfoFromID(miss.make, miss.key, nullptr, &untouched, nullptr, nullptr, nullptr),
            0);
        EXPECT_EQ(untouched, 99);
    }
}

struct RangeCase {
    const char* make;
    int minFocal, maxFocal;
    double atMin, atMax;
    const char* expectedName; // null: no hit
    uint64_t expectedKey;
};

class LensFromInfo : public testing::TestWithParam<RangeCase> {};

// The search goes by text, not by number, and row order settles ties. For 18, 70, 3.5 and 4.5 a
// name must contain "18", "70", "3.5" and "4.5", wherever they stand in it.
TEST_P(LensFromInfo, FirstRowContainingAllFourTexts) {
    const RangeCase& example = GetParam();
    char name[256] = "before";
    uint64_t key = 42;
    const bool found = getLensFromInfo(example.make, example.minFocal, example.maxFocal,
                                       example.atMin, example.atMax, name, &key);
    if (!example.expectedName) {
        EXPECT_FALSE(found);
        EXPECT_STREQ(name, "before");
        EXPECT_EQ(key, 42u);
        return;
    }
    EXPECT_TRUE(found);
    EXPECT_STREQ(name, example.expectedName);
    EXPECT_EQ(key, example.expectedKey);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, LensFromInfo,
    testing::Values(RangeCase{"NIKON", 18, 50, 3.5, 5.6, "Sigma 18-50mm f/3.5-5.6 DC", sigma18to50},
                    RangeCase{"Nikon", 18, 70, 3.5, 4.5,
                              "AF-S DX Zoom-Nikkor 18-70mm f/3.5-4.5G IF-ED", 0x7F402D5C2C348406},
                    // Plain substrings: "20" is found inside "80-200".
                    RangeCase{"NIKON", 20, 20, 2.8, 2.8, "AF Zoom-Nikkor 80-200mm f/2.8 ED",
                              0x1448608024240B00},
                    // 4.0 is looked for as "4", 10.5 as "10.5".
                    RangeCase{"NIKON", 70, 200, 4.0, 4.0,
                              "Tokina AT-X 70-200 f/4 FX VCM-S (AF 70-200mm f/4)",
                              0x003C5C803030000E},
                    RangeCase{"NIKON", 10, 10, 10.5, 2.8, "AF DX Fisheye-Nikkor 10.5mm f/2.8G ED",
                              0x80481A1A24248506},
                    // The long end is looked for with the larger of the two apertures.
                    RangeCase{"NIKON", 18, 50, 5.6, 3.5, "Sigma 18-50mm f/3.5-5.6 DC", sigma18to50},
                    RangeCase{"NIKON", 18, 50, 9.9, 9.9, nullptr, 0},
                    RangeCase{"Canon", 18, 50, 3.5, 5.6, nullptr, 0}));

TEST(FullLensName, OnlyRowsOfTheKeyCount) {
    char name[256] = "before";
    // Both rows of the key share the texts: the first wins.
    EXPECT_TRUE(getFullLensName(name, "NIKON", nikkorOrTokina12to24, 12, 24, 4, 4));
    EXPECT_STREQ(name, "AF-S DX Zoom-Nikkor 12-24mm f/4G IF-ED");
    // Only the second row of this key has "14".
    EXPECT_TRUE(getFullLensName(name, "NIKON", samyang10or14, 14, 14, 2.8, 2.8));
    EXPECT_STREQ(name, "Samyang AE 14mm f/2.8 ED AS IF UMC");

    // The hits above overwrote the name. The three misses are a range that the key's row lacks, a
    // key without a row, and a make other than Nikon.
    std::strcpy(name, "before");
    EXPECT_FALSE(getFullLensName(name, "NIKON", sigma18to50, 12, 24, 4, 4));
    EXPECT_FALSE(getFullLensName(name, "NIKON", 0, 18, 50, 3.5, 5.6));
    EXPECT_FALSE(getFullLensName(name, "Canon", sigma18to50, 18, 50, 3.5, 5.6));
    EXPECT_STREQ(name, "before");
}

} // namespace
} // namespace zentavo
