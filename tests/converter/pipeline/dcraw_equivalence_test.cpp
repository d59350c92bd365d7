// With the linear interpolation and linear output, the converter's TIFF must
// hold dcraw_emu's pixels exactly: the same LibRaw stages run in the same
// order with our colour stage and writer in place of LibRaw's.
#include "converter/pipeline/converter.h"
#include "converter/pipeline/converter_state.h"
#include "mkraw/mkraw.h"
#include "support/test_support.h"
#include "support/tiff_image.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zentavo::converter;
namespace mkraw = zentavo::mkraw;
namespace fs = std::filesystem;

namespace {

using Picture = zentavo::test::TiffImage;
using zentavo::test::readTiffImage;

// Our TIFF keeps the sensor's row order and says how to turn it; dcraw_emu
// turns the pixels themselves. This turns ours the same way.
Picture turned(const Picture& in, int flip) {
    Picture out;
    // The index arithmetic below needs exactly three samples for each pixel of the input. A
    // picture of another shape, such as one that could not be read, comes back as a default
    // Picture.
    if (in.samples != 3 || in.pixels.size() != size_t(in.width) * in.height * 3)
        return out;
    out.samples = 3;
    // Bit 4 of the flip code exchanges the axes, so a picture 90 wide and 66 high becomes 66 wide
    // and 90 high.
    out.width = flip & 4 ? in.height : in.width;
    out.height = flip & 4 ? in.width : in.height;
    for (uint32_t row = 0; row < out.height; ++row)
        for (uint32_t col = 0; col < out.width; ++col) {
            // The loops walk the output in row order, so pixels can simply be appended, and (r, c)
            // finds the source of each. The swap has to come before the mirroring, because the
            // mirrors count from the input's height and width. With flip 6 and a 90 x 66 input,
            // output pixel (0, 0) reads source row 65, column 0, and (0, 1) reads row 64, column
            // 0: the left column read upwards becomes the top row, a quarter turn clockwise.
            uint32_t r = row, c = col;
            if (flip & 4)
                std::swap(r, c);
            if (flip & 2)
                r = in.height - 1 - r;
            if (flip & 1)
                c = in.width - 1 - c;
            const uint16_t* pixel = &in.pixels[(size_t(r) * in.width + c) * 3];
            out.pixels.insert(out.pixels.end(), pixel, pixel + 3);
        }
    return out;
}

// The converter's flip code of a TIFF Orientation value.
int flipCode(int orientation) {
    // Index 0 is a filler, as Orientation counts from 1. In the codes, 4 exchanges the axes, 2
    // mirrors the rows and 1 mirrors the columns: Orientation 3 gives 3, both mirrors, which is a
    // half turn. A value outside 1 to 8 leaves the picture unturned.
    const int codes[9] = {0, 0, 1, 3, 2, 4, 6, 7, 5};
    return orientation >= 1 && orientation <= 8 ? codes[orientation] : 0;
}

// Runs the converter on the raw and returns its TIFF turned upright, ready to compare with
// dcraw_emu's. A failed conversion is recorded with its messages, but the test goes on.
Picture convertWithZentavo(const fs::path& raw, const fs::path& folder, int space,
                           const std::string& extra = "", bool neutral = false) {
    // Text in extra is pasted straight before "-o", so it must end with a space, as "-f " does.
    std::string text = "zentavo -4 -q 0 " + extra + "-o " + std::to_string(space) + " -w -6 -T ";
    // The converter takes its options as a mutable, null-terminated buffer, hence the copy and the
    // terminator added by hand.
    std::vector<char> options(text.begin(), text.end());
    options.push_back('\0');
    ::testing::internal::CaptureStderr();
    const int ok = zentavoConverter(options.data(), raw.c_str(), (folder.string() + "/").c_str(),
                                    neutral, 0, 0, 1);
    const std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, 1) << messages;
    // The name comes from the raw's stem alone, so runs for different colour spaces share one
    // path. The picture is therefore read into memory before the next run.
    const fs::path tiff = folder / (raw.stem().string() + ".tiff");
    Picture ours = readTiffImage(tiff);
    return turned(ours, flipCode(ours.orientation));
}

Picture convertWithDcrawEmu(const fs::path& raw, int space, const std::string& extra = "") {
    const fs::path tiff = raw.string() + ".tiff";
    fs::remove(tiff);
    // One LibRaw thread: its threaded copy of a half-size X-Trans frame races
    // where two sites of one colour share a pixel; ours keeps the row order.
    const std::string command = "OMP_NUM_THREADS=1 dcraw_emu -4 -q 0 " + extra + "-w -c 0 -T -o " +
                                std::to_string(space) + " '" + raw.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    return readTiffImage(tiff);
}

size_t differingSamples(const Picture& ours, const Picture& theirs) {
    // Pictures of different size have no sample-by-sample match, so the largest size_t is
    // returned, which no test for zero differences can accept. Equal sizes also keep the index
    // below within both pictures when both hold three samples per pixel.
    if (ours.width != theirs.width || ours.height != theirs.height)
        return ~size_t(0);
    size_t differing = 0;
    for (size_t i = 0; i < ours.pixels.size(); ++i)
        differing += ours.pixels[i] != theirs.pixels[i];
    return differing;
}

const char* const kDecodableSamples[] = {
    "canon_eos_6d_lossy_linear.dng",         "canon_eos_d30.crw",
    "kodak_c330_yrgb_headerless.raw",        "synthetic_emubayer_rggb_1024.dng",
    "synthetic_lossy_dng_256x168.dng",       "synthetic_oiio_bad_exif_type_32x32.dng",
    "synthetic_oiio_bayer_bggr_256x172.dng", "synthetic_oiio_valid_32x32.dng",
};

class DcrawEquivalence : public ::testing::TestWithParam<const char*> {};

} // namespace

TEST_P(DcrawEquivalence, LinearPixelsEqualDcrawEmuInEverySpace) {
    ZENTAVO_TESTDATA_FILE(sample, fs::path("raw") / GetParam());
    // A missing dcraw_emu fails the test instead of skipping it, so the comparison cannot drop out
    // unnoticed.
    ASSERT_EQ(std::system("command -v dcraw_emu >/dev/null"), 0)
        << "dcraw_emu (libraw-bin) missing";
    // The sample is copied because dcraw_emu writes next to its input. The converter's TIFF goes
    // to a second folder.
    zentavo::test::TempDir dir, out;
    const fs::path raw = zentavo::test::copyInto(sample, dir.path());
    for (int space = 0; space <= 5; ++space) {
        const Picture theirs = convertWithDcrawEmu(raw, space);
        ASSERT_GT(theirs.width, 0u) << "dcraw_emu failed, space " << space;
        const Picture ours = convertWithZentavo(raw, out.path(), space);
        // These two must stop the test on a mismatch, since the loop below indexes both pictures
        // with one counter.
        ASSERT_EQ(ours.width, theirs.width) << "space " << space;
        ASSERT_EQ(ours.height, theirs.height) << "space " << space;
        size_t differing = 0;
        for (size_t i = 0; i < ours.pixels.size(); ++i)
            differing += ours.pixels[i] != theirs.pixels[i];
        EXPECT_EQ(differing, 0u) << "samples differ in space " << space;
    }
}

INSTANTIATE_TEST_SUITE_P(Raw, DcrawEquivalence, ::testing::ValuesIn(kDecodableSamples));

namespace {

// One synthetic raw file. The name serves as both file stem and test name, and the orientation is
// a TIFF Orientation value from 1 to 8, which flipCode later translates.
struct Fixture {
    const char* name;
    mkraw::Pattern pattern;
    int orientation;
    bool gps;
};

// Every Bayer phase and X-Trans, every orientation, per-channel black.
const Fixture kFixtures[] = {
    {"rggb", mkraw::Pattern::Rggb, 1, false},     {"bggr", mkraw::Pattern::Bggr, 2, true},
    {"grbg", mkraw::Pattern::Grbg, 3, false},     {"gbrg", mkraw::Pattern::Gbrg, 4, false},
    {"xtrans", mkraw::Pattern::XTrans, 5, false}, {"rggb6", mkraw::Pattern::Rggb, 6, false},
    {"gbrg7", mkraw::Pattern::Gbrg, 7, true},     {"xtrans8", mkraw::Pattern::XTrans, 8, false},
};

fs::path writeFixture(const fs::path& folder, const Fixture& fixture,
                      const std::string& make = "Zentavo",
                      const std::string& model = "Test Camera") {
    mkraw::DngOptions options;
    options.pattern = fixture.pattern;
    options.orientation = fixture.orientation;
    // Four different black levels, so that taking one channel's level for another's changes the
    // pixels.
    options.black = {500, 520, 540, 560};
    options.previewSize = 0;
    options.make = make;
    options.model = model;
    if (fixture.gps)
        options.gps = mkraw::GpsPosition{61.56, 6.47, 120.0};
    const fs::path path = folder / (std::string(fixture.name) + ".dng");
    mkraw::writeDng(path, mkraw::makeChart(90, 66), options);
    return path;
}

class SyntheticEquivalence : public ::testing::TestWithParam<Fixture> {};

} // namespace

TEST_P(SyntheticEquivalence, LinearPixelsEqualDcrawEmu) {
    zentavo::test::TempDir dir, out;
    const fs::path raw = writeFixture(dir.path(), GetParam());
    // The reference is converted first, so a dcraw_emu failure ends the test before our converter
    // runs.
    for (int space : {0, 1, 4}) {
        const Picture theirs = convertWithDcrawEmu(raw, space);
        ASSERT_GT(theirs.width, 0u) << "dcraw_emu failed";
        EXPECT_EQ(differingSamples(convertWithZentavo(raw, out.path(), space), theirs), 0u)
            << "space " << space;
    }
    // The same switch goes to both programs, which extends the comparison to a second
    // interpolation path.
    const Picture fourColours = convertWithDcrawEmu(raw, 1, "-f ");
    EXPECT_EQ(differingSamples(convertWithZentavo(raw, out.path(), 1, "-f "), fourColours), 0u)
        << "four-colour interpolation";
}

INSTANTIATE_TEST_SUITE_P(Mkraw, SyntheticEquivalence, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) { return std::string(info.param.name); });

// A camera of the hue and saturation table is the one place where our image
// departs from LibRaw's on purpose.
TEST(SyntheticEquivalence, TableCamerasGetTheirLook) {
    zentavo::test::TempDir dir, out;
    // Orientation 1 keeps turning out of this test, so the differences come from the colours.
    const Fixture fixture{"look", mkraw::Pattern::Rggb, 1, false};
    const fs::path pixel = writeFixture(dir.path(), fixture, "Google", "Pixel 4 XL");
    const Picture plain = convertWithDcrawEmu(pixel, 1);
    // A 90 x 66 picture has 17820 samples, so more than 1000 differing is over one in eighteen,
    // far beyond a few stray roundings.
    EXPECT_GT(differingSamples(convertWithZentavo(pixel, out.path(), 1), plain), 1000u);
    EXPECT_GT(differingSamples(convertWithZentavo(pixel, out.path(), 1, "", true), plain), 1000u)
        << "the neutral look keeps the hue turn";

    const fs::path nexus =
        writeFixture(dir.path(), {"nexus", mkraw::Pattern::Rggb, 1, false}, "LGE", "Nexus 5X");
    const Picture nexusPlain = convertWithDcrawEmu(nexus, 1);
    EXPECT_GT(differingSamples(convertWithZentavo(nexus, out.path(), 1), nexusPlain), 1000u);
    // Only the neutral argument differs from the call above, yet the result must now match to the
    // last sample.
    EXPECT_EQ(differingSamples(convertWithZentavo(nexus, out.path(), 1, "", true), nexusPlain), 0u)
        << "neutral: saturation only, so nothing to do";
}

namespace {

// Options that change how black and white balance are worked out: the
// multipliers from the file, the daylight ones, the user's, or measured on
// the black-subtracted pixels (automatic balance, its grey box, denoising,
// aberration factors), with black and highlight options and half size.
struct LevelOptions {
    const char* name;
    const char* options;
    bool xtrans; // LibRaw's own X-Trans path takes the same options alike
};

const LevelOptions kLevelOptions[] = {
    {"daylight", "", true},
    {"as_shot", "-w ", true},
    {"user_multipliers", "-r 2 1 1.5 1 ", true},
    {"black_option", "-k 100 -w ", true},
    {"highlight_mode", "-H 1 -w ", true},
    {"half_size", "-h -w ", true},
    {"automatic", "-a ", false},
    {"automatic_grey_box", "-A 10 10 100 80 -a ", false},
    {"automatic_highlights", "-a -H 1 ", false},
    {"denoise", "-n 100 -w ", false},
    {"aberration", "-C 1.001 0.999 -w ", false},
};

class LevelEquivalence : public ::testing::TestWithParam<LevelOptions> {};

} // namespace

TEST_P(LevelEquivalence, BlackAndWhiteBalanceEqualDcrawEmu) {
    const LevelOptions& level = GetParam();
    zentavo::test::TempDir dir, out;
    std::vector<fs::path> raws = {
        writeFixture(dir.path(), {"rggb", mkraw::Pattern::Rggb, 1, false}),
        writeFixture(dir.path(), {"bggr", mkraw::Pattern::Bggr, 1, false}),
    };
    if (level.xtrans)
        raws.push_back(writeFixture(dir.path(), {"xtrans", mkraw::Pattern::XTrans, 1, false}));
    // A real camera file measures its black in the masked pixels.
    const fs::path crw = zentavo::test::testdataRoot() / "raw" / "canon_eos_d30.crw";
    if (fs::exists(crw))
        raws.push_back(zentavo::test::copyInto(crw, dir.path()));
    for (const fs::path& raw : raws) {
        const Picture theirs = convertWithDcrawEmu(raw, 1, level.options);
        ASSERT_GT(theirs.width, 0u) << "dcraw_emu failed on " << raw.filename();
        // Option values carry over between calls, as in a fresh dcraw_emu they do not.
        options = ProcessingOptions{};
        EXPECT_EQ(differingSamples(convertWithZentavo(raw, out.path(), 1, level.options), theirs),
                  0u)
            << raw.filename();
    }
}

INSTANTIATE_TEST_SUITE_P(Options, LevelEquivalence, ::testing::ValuesIn(kLevelOptions),
                         [](const auto& info) { return std::string(info.param.name); });
