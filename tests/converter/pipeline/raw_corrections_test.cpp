// The user's raw correction of a camera, through the converter: crop
// margins, the bad-colour black level and the four-colour switch change
// the converted image as the correction says, and a camera without entry
// gets none of them.
#include "converter/common/progress.h"
#include "converter/pipeline/converter_state.h"
#include "converter/pipeline/file_pipeline.h"
#include "converter/pipeline/hooks.h"
#include "converter/pipeline/raw_processor.h"
#include "metadata/raw_correction.h"
#include "mkraw/mkraw.h"
#include "support/test_support.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace zentavo::converter {
namespace {

namespace fs = std::filesystem;
using mkraw::DngOptions;
using mkraw::Pattern;
using mkraw::RgbImage;

constexpr const char* kMake = "Zentavo";
constexpr const char* kModel = "Test Camera";

struct Converted {
    bool ok = false;
    int width = 0, height = 0, colors = 0;
    std::vector<uint16_t> pixels; // width * height * 4

    int at(int x, int y, int channel) const {
        return pixels[(size_t(y) * width + x) * 4 + channel];
    }
};

int marks75 = 0;
void countMark(int percent, int) {
    marks75 += percent == 75;
}

// Decodes the file to the converted image; `quality` -1 is the default.
Converted decode(const fs::path& file, int quality = 0) {
    CallOptions call;
    call.user_qual = quality;
    testing::internal::CaptureStderr();
    Converted result;
    {
        FilePipeline pipeline(file.c_str(), call);
        result.ok = pipeline.identify() && pipeline.decode();
        if (result.ok) {
            const ColourImage& image = pipeline.image();
            result.width = image.width;
            result.height = image.height;
            result.colors = image.colors;
            const uint16_t* first = &image.image[0][0];
            result.pixels.assign(first, first + size_t(image.width) * image.height * 4);
        }
    }
    testing::internal::GetCapturedStderr();
    return result;
}

class RawCorrections : public testing::Test {
  protected:
    RawCorrections() {
        options = ProcessingOptions{};
        options.use_camera_wb = 1;
        options.output_bps = 16;
        zentavo_BayerQuality = 1;
        rawCorrection.clear();
        setRawCorrectionLookup(&zentavo::getRawCorrection);
    }
    ~RawCorrections() override {
        setRawCorrectionLookup(nullptr);
        rawCorrection.clear();
        resetRawCorrection();
        options = ProcessingOptions{};
    }

    void correct(int badColorFix, std::array<int, 4> margins, int fourColor,
                 const char* model = kModel) {
        RAWCORRECT entry{kMake, model, badColorFix};
        std::copy(margins.begin(), margins.end(), entry.cropMargins);
        entry.fourColorSensor = static_cast<unsigned char>(fourColor);
        rawCorrection.push_back(entry);
    }

    test::TempDir folder;
};

// A grey field whose value rises linearly to the right and downwards, so
// every position tells where it came from; linear interpolation keeps it.
uint16_t rampValue(int x, int y) {
    return uint16_t(100 + 10 * x + 7 * y);
}

fs::path writeRamp(const fs::path& folder, int width, int height) {
    RgbImage picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                picture.at(x, y, c) = rampValue(x, y);
    DngOptions dng;
    dng.previewSize = 0;
    mkraw::applyDirect(dng);
    const fs::path path = folder / "ramp.dng";
    mkraw::writeDng(path, picture, dng);
    return path;
}

struct MarginCase {
    const char* name;
    std::array<int, 4> margins; // top, left, right, bottom
    int width, height;          // visible size afterwards
    int firstColumn, firstRow;  // of the raw frame
};

// On a 6000 x 240 frame without identified margins.
const MarginCase kMarginCases[] = {
    {"left_and_right", {0, 50, 30, 0}, 5920, 240, 50, 0},
    {"top", {20, 0, 0, 0}, 6000, 220, 0, 20},
    {"all_four", {10, 40, 60, 30}, 5900, 200, 40, 10},
    {"bottom_leaving_100_rows_ignored", {0, 10, 0, 140}, 5990, 240, 10, 0},
    {"bottom_leaving_101_rows", {0, 0, 0, 139}, 6000, 101, 0, 0},
    // The right margin counts from the left offset: 2000 + r must stay below 4000 - 100.
    {"right_after_left", {0, 2000, 1899, 0}, 4000 - 1899, 240, 2000, 0},
    {"right_too_large_ignored", {0, 2000, 1900, 0}, 4000, 240, 2000, 0},
    {"top_too_large_ignored_others_apply", {140, 6, 4, 20}, 5990, 220, 6, 0},
    {"odd_margins", {3, 5, 7, 9}, 5988, 228, 5, 3},
    {"negative_and_zero_do_nothing", {-5, 0, -1, 0}, 6000, 240, 0, 0},
    // Margins at or near INT_MAX leave no image: their sides stay uncut.
    {"right_at_int_max_ignored", {0, 50, INT_MAX, 0}, 5950, 240, 50, 0},
    {"bottom_at_int_max_ignored", {20, 0, 0, INT_MAX}, 6000, 220, 0, 20},
    {"near_int_max_beyond_the_offsets_ignored",
     {10, 6, INT_MAX - 5, INT_MAX - 9},
     5994,
     230,
     6,
     10},
    {"every_side_at_int_max_uncut", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, 6000, 240, 0, 0},
};

class CropMargins : public RawCorrections, public testing::WithParamInterface<MarginCase> {};

TEST_P(CropMargins, CutTheVisibleArea) {
    const MarginCase& c = GetParam();
    const fs::path file = writeRamp(folder.path(), 6000, 240);
    correct(0, c.margins, 0);
    const Converted image = decode(file);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    // Away from the border ring, which interpolation only approximates.
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{image.width - 3, image.height - 3}})
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(image.at(x, y, channel), rampValue(c.firstColumn + x, c.firstRow + y), 2)
                << "at " << x << "," << y << " channel " << channel;
}

INSTANTIATE_TEST_SUITE_P(Cases, CropMargins, testing::ValuesIn(kMarginCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The top and left margins count from the raw frame's first row and
// column, not from the offsets the camera's identification found.
TEST_F(RawCorrections, MarginsReplaceTheIdentifiedOffsets) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_d30.crw");
    const fs::path file = test::copyInto(source, folder.path());
    options.use_camera_wb = 0; // daylight: without as-shot multipliers -w measures the image
    const Converted plain = decode(file);
    ASSERT_TRUE(plain.ok);
    const int identifiedTop = rawProcessor().imgdata.sizes.top_margin;
    const int identifiedLeft = rawProcessor().imgdata.sizes.left_margin;
    ASSERT_GT(identifiedTop, 0);
    ASSERT_LT(identifiedTop, 20);
    ASSERT_GT(identifiedLeft, 0);

    correct(0, {20, identifiedLeft + 1, 0, 0}, 0, "EOS D30");
    rawCorrection.back().make = "Canon";
    const Converted cut = decode(file);
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(cut.height, plain.height - 20);
    EXPECT_EQ(cut.width, plain.width - identifiedLeft - 1);
    // Away from the borders the same sensor pixels give the same result.
    const int down = 20 - identifiedTop, right = 1;
    for (int y = 10; y < cut.height - 10; y += 97)
        for (int x = 10; x < cut.width - 10; x += 89)
            for (int channel = 0; channel < 3; ++channel)
                ASSERT_EQ(cut.at(x, y, channel), plain.at(x + right, y + down, channel))
                    << x << "," << y;
}

// Moving the origin by an odd number of rows or columns moves the colour
// pattern with it: a coloured field keeps its colours.
TEST_F(RawCorrections, OddMarginsKeepTheColours) {
    for (const Pattern pattern : {Pattern::Rggb, Pattern::Gbrg, Pattern::XTrans}) {
        RgbImage picture(300, 240);
        for (int i = 0; i < 300 * 240; ++i) {
            picture.pixels[size_t(i) * 3] = 30000;
            picture.pixels[size_t(i) * 3 + 1] = 10000;
            picture.pixels[size_t(i) * 3 + 2] = 4000;
        }
        DngOptions dng;
        dng.pattern = pattern;
        dng.previewSize = 0;
        mkraw::applyDirect(dng);
        const fs::path file = folder / "colour.dng";
        mkraw::writeDng(file, picture, dng);
        rawCorrection.clear();
        correct(0, {3, 1, 2, 5}, 0);
        const Converted image = decode(file);
        ASSERT_TRUE(image.ok) << mkraw::patternName(pattern);
        EXPECT_EQ(image.width, 300 - 1 - 2);
        EXPECT_EQ(image.height, 240 - 3 - 5);
        const int x = image.width / 2, y = image.height / 2;
        EXPECT_NEAR(image.at(x, y, 0), 30000, 30) << mkraw::patternName(pattern);
        EXPECT_NEAR(image.at(x, y, 1), 10000, 30) << mkraw::patternName(pattern);
        EXPECT_NEAR(image.at(x, y, 2), 4000, 30) << mkraw::patternName(pattern);
    }
}

TEST_F(RawCorrections, CameraWithoutEntryIsNotCut) {
    const fs::path file = writeRamp(folder.path(), 6000, 240);
    correct(0, {10, 50, 30, 10}, 0, "Other Camera");
    correct(0, {10, 50, 30, 10}, 0);
    ASSERT_EQ(decode(file).width, 5920);
    // The next file's camera has no entry: the previous correction is gone.
    rawCorrection.pop_back();
    const Converted image = decode(file);
    EXPECT_EQ(image.width, 6000);
    EXPECT_EQ(image.height, 240);
    EXPECT_EQ(zentavo_CropMargins[1], -1);
}

// A flat field of 4512 over a black of 512 (white 16383) in a camera that
// is linear sRGB with a neutral white balance.
fs::path writeFlatWithBlack(const fs::path& folder) {
    mkraw::Mosaic mosaic;
    mosaic.width = 200;
    mosaic.height = 160;
    mosaic.layout = mkraw::cfaLayout(Pattern::Rggb);
    mosaic.samples.assign(size_t(mosaic.width) * mosaic.height, 4512);
    DngOptions dng;
    dng.previewSize = 0;
    dng.black = {512, 512, 512, 512};
    dng.white = 16383;
    dng.neutral = {1, 1, 1};
    dng.colorMatrix = mkraw::linearSrgbColorMatrix();
    const fs::path path = folder / "flat.dng";
    mkraw::writeMosaicDng(path, mosaic, dng);
    return path;
}

TEST_F(RawCorrections, BadColorFixReplacesTheChannelBlacks) {
    const fs::path file = writeFlatWithBlack(folder.path());
    struct Case {
        int index;
        int black;
    };
    for (const Case c :
         {Case{0, 512}, Case{1, 4096}, Case{6, 256}, Case{13, 0}, Case{14, 512}, Case{-1, 512}}) {
        rawCorrection.clear();
        correct(c.index, {0, 0, 0, 0}, 0);
        const Converted image = decode(file);
        ASSERT_TRUE(image.ok);
        // The scale from black to white still starts at the file's black.
        const double expected = (4512.0 - c.black) * 65535.0 / (16383 - 512);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(image.at(100, 80, channel), expected, 3)
                << "index " << c.index << " channel " << channel;
    }
}

// A chart, so that the two green channels and the algorithms differ.
fs::path writeChart(const fs::path& folder) {
    DngOptions dng;
    dng.previewSize = 0;
    const fs::path path = folder / "chart.dng";
    mkraw::writeDng(path, mkraw::makeChart(256, 192), dng);
    return path;
}

TEST_F(RawCorrections, FourColorEntryForcesVngAndMixesTheGreens) {
    const fs::path file = writeChart(folder.path());
    zentavo_BayerQuality = 0; // AMaZE, which reports a 75 % mark
    setProgressHook(countMark);

    marks75 = 0;
    const Converted plain = decode(file, -1);
    EXPECT_EQ(marks75, 1);

    rawCorrection.clear();
    correct(0, {0, 0, 0, 0}, 1);
    marks75 = 0;
    const Converted corrected = decode(file, -1);
    EXPECT_EQ(marks75, 0); // VNG instead

    rawCorrection.clear();
    options.four_color_rgb = 1; // what "-f" sets
    const Converted fourColorOption = decode(file, -1);

    correct(0, {0, 0, 0, 0}, 0); // the entry replaces "-f"
    marks75 = 0;
    const Converted overridden = decode(file, -1);
    EXPECT_EQ(marks75, 1);
    setProgressHook(nullptr);

    ASSERT_TRUE(plain.ok && corrected.ok && fourColorOption.ok && overridden.ok);
    EXPECT_EQ(corrected.colors, 3);
    EXPECT_EQ(corrected.pixels, fourColorOption.pixels);
    EXPECT_NE(corrected.pixels, plain.pixels);
    EXPECT_EQ(overridden.pixels, plain.pixels);
}

} // namespace
} // namespace zentavo::converter
