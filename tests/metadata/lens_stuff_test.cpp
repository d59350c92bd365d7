/*
 * Checks the two steps that build a lens record: getLensStuff gathers values from the decoder
 * state, then completeLensStuff fills remaining gaps from the lens name and, for Nikon makes, from
 * the lens table. The first tests feed single values through a synthetic camera, the table of
 * cases runs the second step alone, and the last tests run both on real files. Both steps keep
 * what they cannot improve, so a record has to be cleared before use; otherwise old values would
 * pass for results.
 */
#include "camera_fixture.h"
#include "metadata/lens_stuff.h"
#include "support/test_support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace zentavo {
namespace {

// Zero stands for "not known" in the numeric fields, and an empty string for a missing name.
LensStuff clearedLens() {
    LensStuff lens;
    std::memset(&lens, 0, sizeof lens);
    return lens;
}

// The choice is made field by field: the short end is 18 from the maker notes although Exif says
// 24, while the long end comes from Exif because the maker notes leave it at 0.
TEST(GetLensStuff, PrefersMakerNotesThenExif) {
    test::SyntheticCamera state;
    auto& lens = state.data->lens;
    std::strcpy(lens.makernotes.Lens, "Maker Lens 18-55mm  ");
    std::strcpy(lens.Lens, "Exif Lens");
    lens.makernotes.LensID = 0x1234;
    lens.makernotes.MinFocal = 18.9f;
    lens.MinFocal = 24;
    lens.MaxFocal = 55.5f;
    lens.makernotes.MaxAp4MinFocal = 3.5f;
    lens.MaxAp4MaxFocal = 5.6f;
    // Whole-number fields drop the fraction instead of rounding: 7.9 becomes 7, 35.7 becomes 35
    // and 55.5 becomes 55.
    lens.makernotes.CurAp = 7.9f;
    state.data->other.focal_len = 35.7f;
    std::strcpy(state.data->idata.make, "Nikon");
    std::strcpy(state.data->idata.model, "D70");

    LensStuff result = clearedLens();
    // The stored make wins over the normalised "Nikon" and loses its trailing blank, as the lens
    // name does.
    state.storedMake = "NIKON CORPORATION ";
    state.focalLength35 = 52;
    getLensStuff(result, state.metadata());
    EXPECT_STREQ(result.lensName, "Maker Lens 18-55mm");
    EXPECT_EQ(result.lensId, 0x1234u);
    EXPECT_EQ(result.focalLength, 35);
    EXPECT_EQ(result.focalLength35, 52);
    EXPECT_EQ(result.minFocal, 18);
    EXPECT_EQ(result.maxFocal, 55);
    EXPECT_DOUBLE_EQ(result.maxApertureAtMinFocal, 3.5f);
    // The value comes from a float, and 5.6f widened to double is too far from 5.6 for this
    // comparison, so the literal needs its suffix.
    EXPECT_DOUBLE_EQ(result.maxApertureAtMaxFocal, 5.6f);
    EXPECT_EQ(result.currentAperture, 7);
    EXPECT_STREQ(result.make, "NIKON CORPORATION");
    EXPECT_STREQ(result.model, "D70"); // no stored model: the normalised one

    // With the preferred sources emptied, the same state must fall back to the Exif name and the
    // normalised make.
    std::memset(lens.makernotes.Lens, 0, sizeof lens.makernotes.Lens);
    state.storedMake.clear();
    result = clearedLens();
    getLensStuff(result, state.metadata());
    EXPECT_STREQ(result.lensName, "Exif Lens");
    EXPECT_STREQ(result.make, "Nikon");
}

TEST(GetLensStuff, FillsTheLongEndFromTheShortEnd) {
    // The first case is a fixed focal length: 50 and 5.6 are copied to the long end. In the
    // second, f/4 would be wider than f/5.6 and is replaced by 5.6. The last has nothing to copy
    // and stays 0.
    const struct {
        float minFocal, maxFocal, atMin, atMax;
        int expectedMaxFocal;
        double expectedAtMax;
    } cases[] = {
        {50, 0, 5.6f, 0, 50, 5.6f},
        {18, 55, 5.6f, 4.0f, 55, 5.6f}, // never wider at the long end
        {18, 55, 3.5f, 5.6f, 55, 5.6f},
        {0, 0, 0, 0, 0, 0},
    };
    for (const auto& example : cases) {
        test::SyntheticCamera state;
        state.data->lens.makernotes.MinFocal = example.minFocal;
        state.data->lens.makernotes.MaxFocal = example.maxFocal;
        state.data->lens.makernotes.MaxAp4MinFocal = example.atMin;
        state.data->lens.makernotes.MaxAp4MaxFocal = example.atMax;
        LensStuff result = clearedLens();
        getLensStuff(result, state.metadata());
        EXPECT_EQ(result.maxFocal, example.expectedMaxFocal);
        EXPECT_DOUBLE_EQ(result.maxApertureAtMaxFocal, example.expectedAtMax);
    }
}

TEST(GetLensStuff, KeepsWhatTheCallerSetWhenNoSourceGivesIt) {
    test::SyntheticCamera state;
    LensStuff result = clearedLens();
    std::strcpy(result.lensName, "Preset");
    result.minFocal = 28;
    getLensStuff(result, state.metadata());
    EXPECT_STREQ(result.lensName, "Preset");
    EXPECT_EQ(result.minFocal, 28);
    // The long end is filled from the caller's 28 too, not only from values that the decoder state
    // supplied.
    EXPECT_EQ(result.maxFocal, 28);
}

// A record before completion and, in the expected fields, after it.
struct CompletionCase {
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char* title;
    const char* make;
    const char* lensName;
    uint64_t lensId;
    int minFocal, maxFocal;
    double atMin, atMax;
    const char* expectedName;
    uint64_t expectedId;
    int expectedMin, expectedMax;
    double expectedAtMin, expectedAtMax;
};

class CompleteLensStuff : public testing::TestWithParam<CompletionCase> {};

TEST_P(CompleteLensStuff, FillsGaps) {
    const CompletionCase& c = GetParam();
    LensStuff lens = clearedLens();
    std::strcpy(lens.make, c.make);
    std::strcpy(lens.lensName, c.lensName);
    lens.lensId = c.lensId;
    lens.minFocal = c.minFocal;
    lens.maxFocal = c.maxFocal;
    lens.maxApertureAtMinFocal = c.atMin;
    lens.maxApertureAtMaxFocal = c.atMax;
    completeLensStuff(lens);
    EXPECT_STREQ(lens.lensName, c.expectedName);
    // The key is an output as well: a search by range sets it along with the name, as in
    // NikonRangeOnly, where it starts at 0.
    EXPECT_EQ(lens.lensId, c.expectedId);
    EXPECT_EQ(lens.minFocal, c.expectedMin);
    EXPECT_EQ(lens.maxFocal, c.expectedMax);
    EXPECT_DOUBLE_EQ(lens.maxApertureAtMinFocal, c.expectedAtMin);
    EXPECT_DOUBLE_EQ(lens.maxApertureAtMaxFocal, c.expectedAtMax);
}

constexpr uint64_t sigma = 0x26402D502C3C1C06;
constexpr uint64_t nikkor12to24 = 0x7A3C1F3730307E06;

// Cases come in contrasting pairs. A range of 18-70 alone gives a Nikon both name and key, while
// 18-50 alone gives a Canon nothing, though the table has such a lens. A Sony record with a key
// from the table likewise keeps its empty name.
INSTANTIATE_TEST_SUITE_P(
    Records, CompleteLensStuff,
    testing::Values(
        CompletionCase{"NikonKeyAndRangeNoName", "NIKON CORPORATION", "", sigma, 18, 50, 3.5, 5.6,
                       "Sigma 18-50mm f/3.5-5.6 DC", sigma, 18, 50, 3.5, 5.6},
        // The first row of a shared key, never the Tokina; its name gives no apertures.
        CompletionCase{"NikonSharedKeyNoRange", "NIKON CORPORATION", "", nikkor12to24, 0, 0, 0, 0,
                       "AF-S DX Zoom-Nikkor 12-24mm f/4G IF-ED", nikkor12to24, 12, 24, 0, 0},
        CompletionCase{"NormalisedNikonMake", "Nikon", "", sigma, 0, 0, 0, 0,
                       "Sigma 18-50mm f/3.5-5.6 DC", sigma, 18, 50, 3.5, 5.6},
        // A name of its own stays; the key's row only supplies the ranges.
        CompletionCase{"NikonNamedIncomplete", "NIKON", "My Sigma", sigma, 0, 0, 0, 0, "My Sigma",
                       sigma, 18, 50, 3.5, 5.6},
        CompletionCase{"NikonRangeOnly", "NIKON", "", 0, 18, 70, 3.5, 4.5,
                       "AF-S DX Zoom-Nikkor 18-70mm f/3.5-4.5G IF-ED", 0x7F402D5C2C348406, 18, 70,
                       3.5, 4.5},
        CompletionCase{"CanonRangeOnly", "Canon", "", 0, 18, 50, 3.5, 5.6, "", 0, 18, 50, 3.5, 5.6},
        CompletionCase{"SonyKeyAndRange", "SONY", "", sigma, 18, 50, 3.5, 5.6, "", sigma, 18, 50,
                       3.5, 5.6},
        // Parsed in lower case, so "F/4" reads as "f/4"; the name keeps its case.
        CompletionCase{"CanonExifName", "Canon", "EF24-105mm F/4L IS USM", 0, 0, 0, 0, 0,
                       "EF24-105mm F/4L IS USM", 0, 24, 105, 4, 4},
        CompletionCase{"LowerCaseMakeIsNotNikon", "nikon", "", sigma, 0, 0, 0, 0, "", sigma, 0, 0,
                       0, 0}),
    [](const testing::TestParamInfo<CompletionCase>& info) { return info.param.title; });

// The lens of a real Nikon file: LibRaw reads the maker-note key although the
// pixels are broken; exiftool names the lens from the same key.
TEST(LensOfRealFiles, NikonD70MatchesExiftool) {
    ZENTAVO_TESTDATA_FILE(source, "raw/bad/stripped_nikon_d70.nef");
    test::TempDir folder;
    LensStuff lens;
    // Stops here on failure, because a file that cannot be opened leaves a zeroed record and each
    // check below would fail too.
    ASSERT_TRUE(test::completedLensOf(source, folder.path(), lens));
    EXPECT_EQ(lens.lensId, 0x7F402D5C2C348406u);
    EXPECT_STREQ(lens.make, "NIKON CORPORATION");
    EXPECT_STREQ(lens.model, "NIKON D70");
    EXPECT_EQ(lens.minFocal, 18);
    EXPECT_EQ(lens.maxFocal, 70);
    EXPECT_DOUBLE_EQ(lens.maxApertureAtMinFocal, 3.5);
    EXPECT_DOUBLE_EQ(lens.maxApertureAtMaxFocal, 4.5);

    const std::string exiftool = test::exiftoolLensId(source);
    // Placed after the checks that need only LibRaw, so those count even without exiftool. An
    // empty name also results when the command fails.
    if (exiftool.empty())
        GTEST_SKIP() << "exiftool is not installed";
    // The std::string on the right makes this compare characters, not addresses.
    EXPECT_EQ(lens.lensName, exiftool);
}

TEST(LensOfRealFiles, CanonLensModelFromExif) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_6d_lossy_linear.dng");
    test::TempDir folder;
    LensStuff lens;
    ASSERT_TRUE(test::completedLensOf(source, folder.path(), lens));
    EXPECT_STREQ(lens.lensName, "EF24-105mm f/4L IS USM");
    EXPECT_STREQ(lens.make, "Canon");
    EXPECT_STREQ(lens.model, "Canon EOS 6D");
    EXPECT_EQ(lens.minFocal, 24);
    EXPECT_EQ(lens.maxFocal, 105);
    // The name has a single aperture, "f/4L", which holds for both ends of the range.
    EXPECT_DOUBLE_EQ(lens.maxApertureAtMinFocal, 4);
    EXPECT_DOUBLE_EQ(lens.maxApertureAtMaxFocal, 4);
    EXPECT_EQ(lens.focalLength, 65);
}

TEST(LensOfRealFiles, PentaxStoredMakeAndLensKey) {
    ZENTAVO_TESTDATA_FILE(source, "raw/bad/truncated_pentax_k3ii_lens_gps.pef");
    test::TempDir folder;
    LensStuff lens;
    ASSERT_TRUE(test::completedLensOf(source, folder.path(), lens));
    EXPECT_STREQ(lens.make, "RICOH IMAGING COMPANY, LTD."); // trailing blanks removed
    EXPECT_STREQ(lens.model, "PENTAX K-3 II");
    // The two numbers are the high and low byte: 8 * 256 + 242 = 2290 = 0x08F2.
    EXPECT_EQ(lens.lensId, 0x08F2u); // exiftool's LensType "8 242"
    EXPECT_EQ(lens.focalLength, 50);
    EXPECT_EQ(lens.focalLength35, 75);
    EXPECT_EQ(lens.currentAperture, 7);
    // A key alone gives no name here, since the table is used for Nikon makes only.
    EXPECT_STREQ(lens.lensName, "");
}

} // namespace
} // namespace zentavo
