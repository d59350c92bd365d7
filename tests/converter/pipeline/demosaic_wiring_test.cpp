// The pipeline hands X-Trans files and the four Bayer quality choices to our
// own multithreaded interpolations: they report their 75 % mark, and X-Trans
// files below LibRaw's 512-pixel minimum convert; patterns the three-colour
// algorithms cannot read go to LibRaw's VNG.
#include "converter/common/progress.h"
#include "converter/pipeline/converter.h"
#include "converter/pipeline/converter_state.h"
#include "converter/pipeline/demosaic_selection.h"
#include "mkraw/mkraw.h"
#include "support/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zentavo::converter;
namespace fs = std::filesystem;

namespace {

// The progress hook is a plain function pointer without user data, so the count has to live at
// file scope. The test resets it before converting.
int marks75 = 0;
void countMark(int percent, int) {
    marks75 += percent == 75;
}

// Writes a picture of one uniform value under a fixed name, which is why the test looks for
// flat.tiff. Each test needs its own folder.
fs::path writeFlatDng(const fs::path& folder, zentavo::mkraw::Pattern pattern, int width,
                      int height) {
    zentavo::mkraw::RgbImage picture(width, height);
    for (uint16_t& sample : picture.pixels)
        sample = 20000;
    zentavo::mkraw::DngOptions dng;
    dng.pattern = pattern;
    dng.previewSize = 0;
    zentavo::mkraw::applyDirect(dng);
    const fs::path path = folder / "flat.dng";
    zentavo::mkraw::writeDng(path, picture, dng);
    return path;
}

// The options name no interpolation, so the choice rests on the last two arguments. Returns
// whether the converter reported success.
bool convertToTiff(const fs::path& raw, const fs::path& folder, char highXtrans, int bayerQuality) {
    std::string optionText = "zentavo -w -o 1 -6 -T ";
    std::vector<char> text(optionText.begin(), optionText.end());
    text.push_back('\0');
    const std::string output = folder.string() + "/";
    ::testing::internal::CaptureStderr();
    const bool ok = zentavoConverter(text.data(), raw.c_str(), output.c_str(), 0, false, highXtrans,
                                     bayerQuality) != 0;
    ::testing::internal::GetCapturedStderr();
    return ok;
}

struct Wiring {
    const char* name;
    zentavo::mkraw::Pattern pattern;
    int bayerQuality;
    int highXtrans;
    int width, height;
};

// The X-Trans size of 240 x 180 lies below 512 in both directions, and the two X-Trans rows differ
// only in highXtrans.
const Wiring kWirings[] = {
    {"AMaZE", zentavo::mkraw::Pattern::Rggb, 0, 0, 64, 1100},
    {"AFD", zentavo::mkraw::Pattern::Rggb, 1, 0, 64, 1100},
    {"LMMSE", zentavo::mkraw::Pattern::Rggb, 2, 0, 64, 1100},
    {"AHD_mod", zentavo::mkraw::Pattern::Rggb, 3, 0, 64, 1100},
    {"Xtrans_one_pass", zentavo::mkraw::Pattern::XTrans, 3, 0, 240, 180},
    {"Xtrans_three_passes", zentavo::mkraw::Pattern::XTrans, 3, 1, 240, 180},
};

class DemosaicWiring : public ::testing::TestWithParam<Wiring> {};

} // namespace

TEST_P(DemosaicWiring, ConversionRunsOurInterpolation) {
    const Wiring& wiring = GetParam();
    zentavo::test::TempDir raw, out;
    const fs::path file = writeFlatDng(raw.path(), wiring.pattern, wiring.width, wiring.height);
    // The options are global, so settings left by an earlier test in the same process are cleared
    // before the conversion.
    options = ProcessingOptions{};
    marks75 = 0;
    setProgressHook(countMark);
    const bool converted =
        convertToTiff(file, out.path(), static_cast<char>(wiring.highXtrans), wiring.bayerQuality);
    // The hook is removed before the first ASSERT, which may leave the function and would
    // otherwise keep it installed for later tests.
    setProgressHook(nullptr);
    ASSERT_TRUE(converted);
    EXPECT_TRUE(fs::exists(out / "flat.tiff"));
    // Exactly one mark is expected: zero means that no interpolation reported it, two that it was
    // reported twice.
    EXPECT_EQ(marks75, 1);
}

INSTANTIATE_TEST_SUITE_P(Choices, DemosaicWiring, ::testing::ValuesIn(kWirings),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct Selection {
    const char* name;
    int quality, colors;
    unsigned filters;
    int bayerQuality;
    DemosaicChoice expected;
};

constexpr unsigned kRggb = 0x94949494, kXtrans = 9;

// A damaged file may declare two colours, keep a fourth colour in a
// three-colour pattern, or give a pattern code LibRaw reads from a table of
// its own: only VNG copes with those.
const Selection kSelections[] = {
    {"Amaze", 3, 3, kRggb, 0, DemosaicChoice::Amaze},
    {"AhdMod", 3, 3, kRggb, 3, DemosaicChoice::AhdMod},
    {"Ppg", 2, 3, kRggb, 0, DemosaicChoice::Ppg},
    {"Xtrans", 3, 3, kXtrans, 0, DemosaicChoice::Xtrans},
    {"FourColours", 3, 4, kRggb, 0, DemosaicChoice::Vng},
    {"TwoColours", 3, 2, 0xD7D7D7D4, 3, DemosaicChoice::Vng},
    {"TwoColoursPpg", 2, 2, kRggb, 0, DemosaicChoice::Vng},
    {"FourthColourInPattern", 3, 3, 0xD7D7D7D4, 3, DemosaicChoice::Vng},
    {"LeafTablePattern", 3, 3, 1, 0, DemosaicChoice::Vng},
    {"SmallPatternCode", 3, 3, 500, 1, DemosaicChoice::Vng},
};

class DemosaicSelection : public ::testing::TestWithParam<Selection> {};

} // namespace

TEST_P(DemosaicSelection, ThreeColourAlgorithmsGetOnlyThreeColourPatterns) {
    const Selection& s = GetParam();
    EXPECT_EQ(chooseDemosaic(s.quality, s.colors, s.filters, s.bayerQuality), s.expected);
}

INSTANTIATE_TEST_SUITE_P(Patterns, DemosaicSelection, ::testing::ValuesIn(kSelections),
                         [](const auto& info) { return std::string(info.param.name); });
