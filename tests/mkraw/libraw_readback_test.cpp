// LibRaw reads back every kind of file mkraw writes with the sizes, pattern,
// samples, levels, colour and tags that went in.
#include "mkraw/mkraw.h"
#include "raw_reader.h"
#include "support/test_support.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>

namespace zentavo::mkraw {
namespace {

using test::RawReader;
using test::TempDir;

// A picture with every channel varying differently, so a wrong colour shows.
RgbImage gradientPicture(int width, int height) {
    // The picture is built from integer arithmetic alone, so repeated calls with the same size
    // give identical values to compare with.
    RgbImage picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The divisor is kept at 1 or more so that a picture one pixel wide doesn't divide by
            // zero. In wider ones the last column reaches exactly 65535.
            picture.at(x, y, 0) = static_cast<uint16_t>(x * 65535 / std::max(1, width - 1));
            picture.at(x, y, 1) = static_cast<uint16_t>(y * 65535 / std::max(1, height - 1));
            // The remainder is at most 250, and 250 * 261 = 65250 still fits into 16 bits. Blue
            // changes along both axes, so swapped rows and columns show up too.
            picture.at(x, y, 2) = static_cast<uint16_t>((x * 7 + y * 13) % 251 * 261);
        }
    return picture;
}

struct PatternCase {
    Pattern pattern;
    int width;
    int height;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter in its
// messages, so it has to stay in the namespace of the type.
void PrintTo(const PatternCase& c, std::ostream* os) {
    *os << patternName(c.pattern) << " " << c.width << "x" << c.height;
}

class PatternReadBack : public testing::TestWithParam<PatternCase> {};

// The expected samples come from sensorMosaic, called with the same picture and options as
// writeDng. This checks storage and reading back, not whether the sensor values themselves are
// right.
TEST_P(PatternReadBack, SizePatternAndSamplesAsWritten) {
    const auto [pattern, width, height] = GetParam();
    TempDir dir;
    DngOptions options;
    options.pattern = pattern;
    options.previewSize = 0;
    const RgbImage picture = gradientPicture(width, height);
    const Mosaic written = sensorMosaic(picture, options);
    writeDng(dir / "pattern.dng", picture, options);

    RawReader raw(dir / "pattern.dng");
    ASSERT_TRUE(raw.opened());
    const auto& sizes = raw.data().sizes;
    // The raw and the visible size must both equal the picture's size, so there is no masked
    // border and no crop.
    EXPECT_EQ(sizes.raw_width, width);
    EXPECT_EQ(sizes.raw_height, height);
    EXPECT_EQ(sizes.width, width);
    EXPECT_EQ(sizes.height, height);
    // LibRaw marks X-Trans by the value 9 in filters; for a 2x2 pattern the field holds packed
    // colour codes instead.
    EXPECT_EQ(raw.data().idata.filters == 9, pattern == Pattern::XTrans);
    if (pattern != Pattern::XTrans) { // the name spells the 2x2 tile row by row
        const std::string_view name = patternName(pattern);
        // COLOR takes the row first and gives an index into the colour letters. For gbrg, position
        // 1 is row 0, column 1 and must give B. Index 3, the second green, also has the letter G.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(raw.data().idata.cdesc[raw.libraw().COLOR(i / 2, i % 2)],
                      std::toupper(name[i]))
                << name << " position " << i;
    }
    const uint32_t filters = libRawFilters(cfaLayout(pattern));
    // The word packs 16 positions of two bits each. LibRaw may give the second green the code 3,
    // which is folded onto 1 before the comparison. X-Trans has no such word and is skipped.
    for (int shift = 0; shift < 32 && filters != 9; shift += 2) {
        const unsigned theirs = raw.data().idata.filters >> shift & 3;
        EXPECT_EQ(theirs == 3 ? 1 : theirs, filters >> shift & 3) << "bits " << shift;
    }
    // The second green doesn't count as a colour of its own.
    EXPECT_EQ(raw.data().idata.colors, 3);
    const CfaLayout layout = cfaLayout(pattern);
    // One full repeat of the pattern is enough. The argument order differs: the reader takes
    // column then row, the layout row then column.
    for (int y = 0; y < layout.size; ++y)
        for (int x = 0; x < layout.size; ++x)
            EXPECT_EQ(raw.colorAt(x, y), layout.colorAt(y, x)) << "at " << x << "," << y;
    // Counting gives a single failure for a wrong file instead of one message for each of its
    // thousand or more pixels.
    int mismatches = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mismatches += raw.sample(x, y) != written.at(x, y);
    EXPECT_EQ(mismatches, 0);
}

// 33x23 ends in the middle of a 2x2 tile both ways, while 66x48 holds 11 by 8 whole X-Trans tiles.
// Test names come from the pattern alone, so a second case with the same pattern would clash.
INSTANTIATE_TEST_SUITE_P(
    AllPatterns, PatternReadBack,
    testing::Values(PatternCase{Pattern::Rggb, 40, 30}, PatternCase{Pattern::Bggr, 33, 23},
                    PatternCase{Pattern::Grbg, 40, 30}, PatternCase{Pattern::Gbrg, 40, 30},
                    PatternCase{Pattern::XTrans, 66, 48}),
    [](const auto& info) { return std::string(patternName(info.param.pattern)); });

TEST(DirectReadBack, SamplesAreThePictureValuesAndColourIsIdentity) {
    TempDir dir;
    DngOptions options;
    options.direct = true;
    options.previewSize = 0;
    options.black = {100, 100, 100, 100}; // direct overrides these
    const RgbImage picture = gradientPicture(36, 24);
    writeDng(dir / "direct.dng", picture, options);

    RawReader raw(dir / "direct.dng");
    ASSERT_TRUE(raw.opened());
    const auto& color = raw.data().color;
    EXPECT_EQ(color.maximum, 65535u);
    // Both levels are unsigned, so a sum of zero means that each of them is zero.
    EXPECT_EQ(raw.blackAt(0, 0) + raw.blackAt(1, 1), 0u);
    // Equal multipliers mean that no white balance is applied.
    EXPECT_FLOAT_EQ(color.cam_mul[0] / color.cam_mul[1], 1.0f);
    EXPECT_FLOAT_EQ(color.cam_mul[2] / color.cam_mul[1], 1.0f);
    // An identity matrix makes LibRaw take the camera's channels as its output colours unchanged.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_NEAR(color.rgb_cam[row][col], row == col ? 1.0 : 0.0, 1e-4)
                << "rgb_cam " << row << "," << col;
    // The options leave the pattern at its default, so the layout named here has to match that
    // default.
    const CfaLayout layout = cfaLayout(Pattern::Rggb);
    int mismatches = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            mismatches += raw.sample(x, y) != picture.at(x, y, layout.colorAt(y, x));
    EXPECT_EQ(mismatches, 0);
}

// The black levels are ordered red, green, blue, then the second green.
struct LevelsCase {
    const char* name;
    Pattern pattern;
    std::array<uint16_t, 4> black;
    uint16_t white;
};

void PrintTo(const LevelsCase& c, std::ostream* os) {
    *os << c.name;
}

class LevelsReadBack : public testing::TestWithParam<LevelsCase> {};

TEST_P(LevelsReadBack, BlackPerPixelAndWhiteAsWritten) {
    const LevelsCase& c = GetParam();
    TempDir dir;
    DngOptions options;
    options.pattern = c.pattern;
    options.black = c.black;
    options.white = c.white;
    options.previewSize = 0;
    writeDng(dir / "levels.dng", gradientPicture(24, 24), options);

    RawReader raw(dir / "levels.dng");
    ASSERT_TRUE(raw.opened());
    EXPECT_EQ(raw.data().color.maximum, c.white);
    // The fourth value belongs to the green on the blue rows, LibRaw's colour 3.
    const int size = cfaLayout(c.pattern).size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // LibRaw's colour index, 0 to 3, picks the black level directly. In the
            // per_channel_rggb case the first row gives 500 and 510, the second row 530 and 520.
            const int colour = raw.libraw().COLOR(y, x);
            EXPECT_EQ(raw.blackAt(x, y), c.black[colour]) << "at " << x << "," << y;
            // Shows that colour 3 really lies on a blue row. In grbg this green is at column 1, so
            // its right neighbour is column 2, where the pattern starts again with blue.
            if (colour == 3) {
                EXPECT_EQ(raw.colorAt(x + 1, y), kBlue);
            }
        }
}

// The X-Trans case gives both greens the same level, 1024, so it doesn't tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Levels, LevelsReadBack,
    testing::Values(LevelsCase{"uniform", Pattern::Rggb, {256, 256, 256, 256}, 4095},
                    LevelsCase{"zero", Pattern::Gbrg, {0, 0, 0, 0}, 65535},
                    LevelsCase{"per_channel_rggb", Pattern::Rggb, {500, 510, 520, 530}, 16383},
                    LevelsCase{"per_channel_grbg", Pattern::Grbg, {60, 70, 80, 90}, 1023},
                    LevelsCase{
                        "per_channel_xtrans", Pattern::XTrans, {1000, 1024, 1010, 1024}, 16383}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColourReadBack, NeutralGivesCameraMultipliers) {
    for (const auto& neutral :
         {std::array<double, 3>{0.5, 1, 0.7}, {0.8125, 1, 0.3}, {1, 0.9, 0.95}}) {
        TempDir dir;
        DngOptions options;
        options.neutral = neutral;
        options.previewSize = 0;
        writeDng(dir / "neutral.dng", gradientPicture(24, 24), options);
        RawReader raw(dir / "neutral.dng");
        ASSERT_TRUE(raw.opened());
        const float* mul = raw.data().color.cam_mul;
        EXPECT_NEAR(mul[0] / mul[1], neutral[1] / neutral[0], 1e-4);
        EXPECT_NEAR(mul[2] / mul[1], neutral[1] / neutral[2], 1e-4);
    }
}

TEST(ColourReadBack, MatrixIsStoredAsGiven) {
    TempDir dir;
    DngOptions options;
    options.colorMatrix = {0.7, -0.1, -0.05, -0.4, 1.3, 0.1, -0.08, 0.2, 0.6};
    options.previewSize = 0;
    writeDng(dir / "matrix.dng", gradientPicture(24, 24), options);
    RawReader raw(dir / "matrix.dng");
    ASSERT_TRUE(raw.opened());
    const auto& dng = raw.data().color.dng_color[0];
    EXPECT_EQ(dng.illuminant, 21); // D65
    // Index 5, for example, is row 1, column 2, and holds 0.1. The tolerance is for values that
    // are stored as fractions and read as floats.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(dng.colormatrix[i / 3][i % 3], options.colorMatrix[i], 1e-6) << i;
}

// A flat colour through LibRaw's own reading of the file (black, white,
// as-shot neutral, camera matrix) comes back as the linear picture.
TEST(ColourReadBack, SensorValuesRoundTripThroughLibRawColour) {
    TempDir dir;
    DngOptions options;
    // The two greens get different black levels, 520 and 512, so each pixel has to be corrected
    // with its own level.
    options.black = {512, 520, 530, 512};
    options.white = 16383;
    options.neutral = {0.55, 1, 0.75};
    options.previewSize = 0;
    // Multiplying by 257 stretches an 8-bit value over 16 bits, as 255 * 257 = 65535. The three
    // values are still gamma-encoded, as in an ordinary picture.
    const std::array<uint16_t, 3> encoded{200 * 257, 120 * 257, 60 * 257};
    RgbImage picture(24, 24);
    // The pixels are stored as red, green, blue in turn, so the remainder by 3 is the channel.
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = encoded[i % 3];
    writeDng(dir / "flat.dng", picture, options);

    RawReader raw(dir / "flat.dng");
    ASSERT_TRUE(raw.opened());
    const auto& color = raw.data().color;
    double camera[3] = {};
    // One 2x2 tile holds every colour of the flat picture. Both greens go to camera[1], so the one
    // on the blue row is the one kept.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            const int c = raw.colorAt(x, y);
            // Takes off the black level, scales the white level to 1 and balances relative to
            // green. The subtraction is done in double, so a sample below black would turn
            // negative instead of wrapping.
            camera[c] = (raw.sample(x, y) - double(raw.blackAt(x, y))) /
                        (color.maximum - raw.blackAt(x, y)) * color.cam_mul[c] / color.cam_mul[1];
        }
    for (int out = 0; out < 3; ++out) {
        double linear = 0;
        for (int c = 0; c < 3; ++c)
            linear += color.rgb_cam[out][c] * camera[c];
        // Undoes the sRGB curve, because the camera side is linear. For red, 200 / 255 is about
        // 0.784 encoded and about 0.578 linear. The tolerance below covers rounding to whole
        // sensor levels.
        const double v = encoded[out] / 65535.0;
        const double expected = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        // The neutral's largest value maps white to the white level.
        EXPECT_NEAR(linear, expected, 2e-3) << "channel " << out;
    }
}

TEST(OrientationReadBack, EveryOrientationGivesLibRawsFlip) {
    // TIFF orientation 1..8 and LibRaw's flip code for it.
    constexpr int flips[9] = {-1, 0, 1, 3, 2, 4, 6, 7, 5};
    // Entry 0 of the table is only a filler, as TIFF counts from 1. LibRaw's code is made of bits:
    // 1 mirrors the columns, 2 mirrors the rows and 4 swaps the axes, so orientation 3, a half
    // turn, is 1 + 2 = 3.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        TempDir dir;
        DngOptions options;
        options.orientation = orientation;
        writeDng(dir / "orientation.dng", gradientPicture(32, 24), options);
        RawReader raw(dir / "orientation.dng");
        ASSERT_TRUE(raw.opened());
        EXPECT_EQ(raw.data().sizes.flip, flips[orientation]) << "orientation " << orientation;
    }
}

TEST(CameraReadBack, MakeAndModelAsWritten) {
    TempDir dir;
    DngOptions options;
    options.make = "Lumetra";
    options.model = "LX-1";
    writeDng(dir / "camera.dng", gradientPicture(24, 24), options);
    RawReader raw(dir / "camera.dng");
    ASSERT_TRUE(raw.opened());
    EXPECT_STREQ(raw.data().idata.make, "Lumetra");
    EXPECT_STREQ(raw.data().idata.model, "LX-1");
    EXPECT_GE(raw.data().idata.dng_version, 0x01010000u);
}

// Fields left empty stand for tags that aren't written, and the test then expects LibRaw's zero or
// empty value for them.
struct TagsCase {
    const char* name;
    Exposure exposure;
    LensInfo lens;
    std::optional<GpsPosition> gps;
};

void PrintTo(const TagsCase& c, std::ostream* os) {
    *os << c.name;
}

class TagsReadBack : public testing::TestWithParam<TagsCase> {};

TEST_P(TagsReadBack, ExposureLensAndGpsAsWritten) {
    const TagsCase& c = GetParam();
    TempDir dir;
    DngOptions options;
    options.exposure = c.exposure;
    options.lens = c.lens;
    options.gps = c.gps;
    writeDng(dir / "tags.dng", gradientPicture(24, 24), options);
    RawReader raw(dir / "tags.dng");
    ASSERT_TRUE(raw.opened());
    const auto& other = raw.data().other;
    const auto& lens = raw.data().lens;
    // LibRaw has no separate mark for a missing value here, so an absent tag is compared with
    // zero.
    EXPECT_FLOAT_EQ(other.iso_speed, c.exposure.iso.value_or(0));
    EXPECT_NEAR(other.shutter, c.exposure.exposureTime.value_or(0), 1e-6);
    EXPECT_NEAR(other.aperture, c.exposure.fNumber.value_or(0), 1e-5);
    EXPECT_NEAR(other.focal_len, c.exposure.focalLength.value_or(0), 1e-5);
    if (!c.exposure.dateTime.empty()) {
        std::tm taken{};
        ASSERT_NE(strptime(c.exposure.dateTime.c_str(), "%Y:%m:%d %H:%M:%S", &taken), nullptr);
        // Lets mktime find out whether summer time applies. The zero set above would mean standard
        // time and put a date in May an hour off in many zones.
        taken.tm_isdst = -1;
        EXPECT_EQ(other.timestamp, std::mktime(&taken)); // LibRaw reads it as local time
    }
    EXPECT_EQ(lens.FocalLengthIn35mmFormat, c.exposure.focalLength35mm.value_or(0));
    EXPECT_STREQ(lens.Lens, c.lens.model.c_str());
    EXPECT_STREQ(lens.LensMake, c.lens.make.c_str());
    // The order is shortest focal length, longest focal length, then the widest aperture at each
    // of the two.
    const auto spec = c.lens.specification.value_or(std::array<double, 4>{});
    EXPECT_NEAR(lens.MinFocal, spec[0], 1e-5);
    EXPECT_NEAR(lens.MaxFocal, spec[1], 1e-5);
    EXPECT_NEAR(lens.MaxAp4MinFocal, spec[2], 1e-5);
    EXPECT_NEAR(lens.MaxAp4MaxFocal, spec[3], 1e-5);

    const auto& gps = other.parsed_gps;
    EXPECT_EQ(gps.gpsparsed != 0, c.gps.has_value());
    if (!c.gps)
        return;
    // The position is read back as degrees, minutes and seconds: 48.858370 is 48 degrees, 51
    // minutes and 30.132 seconds.
    const auto degrees = [](const float dms[3]) {
        return dms[0] + dms[1] / 60.0 + dms[2] / 3600.0;
    };
    EXPECT_NEAR(degrees(gps.latitude), std::fabs(c.gps->latitude), 1e-6);
    EXPECT_NEAR(degrees(gps.longitude), std::fabs(c.gps->longitude), 1e-6);
    // The stored angles have no sign; the hemisphere letter carries it.
    EXPECT_EQ(gps.latref, c.gps->latitude < 0 ? 'S' : 'N');
    EXPECT_EQ(gps.longref, c.gps->longitude < 0 ? 'W' : 'E');
    // Altitude works the same way: -12 is stored as 12 with the reference 1, which means below sea
    // level.
    if (c.gps->altitude) {
        EXPECT_NEAR(gps.altitude, std::fabs(*c.gps->altitude), 1e-3);
        EXPECT_EQ(gps.altref, *c.gps->altitude < 0 ? 1 : 0);
    }
}

// The values are matched to fields by position: date, ISO, exposure time, f-number, focal length
// and its 35 mm equivalent. An empty date skips the timestamp check.
INSTANTIATE_TEST_SUITE_P(
    Tags, TagsReadBack,
    testing::Values(TagsCase{"everything",
                             {"2024:05:17 14:03:22", 200, 1.0 / 250, 5.6, 35, 52},
                             {"Lumetra", "Lumetra 24-70mm F2.8",
                              std::array<double, 4>{24, 70, 2.8, 2.8}},
                             GpsPosition{48.858370, 2.294481, 35.5}},
                    TagsCase{"south_west_below_sea",
                             {"", 6400, 30, 1.4, 600, 900},
                             {"", "Prime 50mm", std::nullopt},
                             GpsPosition{-33.856784, -151.215297, -12}},
                    TagsCase{"gps_without_altitude", {}, {}, GpsPosition{61.5, 6.47, std::nullopt}},
                    TagsCase{"nothing", {}, {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Width and height from the JPEG's start-of-frame marker.
std::pair<int, int> jpegSize(const unsigned char* data, size_t size) {
    // Starts after the two-byte start marker and moves from segment to segment. The bound keeps
    // every read, up to offset 8, inside the data.
    for (size_t i = 2; i + 9 < size;) {
        // Each segment has to begin with 0xFF; anything else means the position is lost, and 0 by
        // 0 is returned as "not found".
        if (data[i] != 0xFF)
            return {0, 0};
        const int marker = data[i + 1];
        const size_t length = data[i + 2] << 8 | data[i + 3];
        // These three markers are the baseline, extended and progressive frame headers. The height
        // comes before the width in the stream, so the two are swapped for the result.
        if (marker >= 0xC0 && marker <= 0xC2)
            return {data[i + 7] << 8 | data[i + 8], data[i + 5] << 8 | data[i + 6]};
        // The length counts its own two bytes but not the marker's two.
        i += 2 + length;
    }
    return {0, 0};
}

TEST(PreviewReadBack, JpegPreviewOfTheAskedSizeOrNone) {
    struct Case {
        int previewSize, width, height, thumbWidth, thumbHeight;
    };
    // The limit is for the longer side: 200x100 at 64 gives 64x32, and 30x90 at 50 gives 16.67,
    // rounded to 17, by 50. A small picture isn't enlarged, and 0 means no preview.
    for (const Case& c : {Case{64, 200, 100, 64, 32}, Case{50, 30, 90, 17, 50},
                          Case{1024, 40, 30, 40, 30}, Case{0, 40, 30, 0, 0}}) {
        TempDir dir;
        DngOptions options;
        options.previewSize = c.previewSize;
        writeDng(dir / "preview.dng", gradientPicture(c.width, c.height), options);
        RawReader raw(dir / "preview.dng");
        ASSERT_TRUE(raw.opened());
        if (c.previewSize == 0) {
            EXPECT_NE(raw.libraw().unpack_thumb(), LIBRAW_SUCCESS);
            continue;
        }
        ASSERT_EQ(raw.libraw().unpack_thumb(), LIBRAW_SUCCESS);
        const auto& thumb = raw.data().thumbnail;
        EXPECT_EQ(thumb.tformat, LIBRAW_THUMBNAIL_JPEG);
        EXPECT_EQ(thumb.twidth, c.thumbWidth);
        EXPECT_EQ(thumb.theight, c.thumbHeight);
        // LibRaw hands out plain char, which can be signed; 0xFF would then read as -1 and fail
        // the comparison.
        const auto* bytes = reinterpret_cast<const unsigned char*>(thumb.thumb);
        // The length is unsigned, so subtracting 2 from a shorter one would wrap around.
        ASSERT_GT(thumb.tlength, 4u);
        EXPECT_EQ(bytes[thumb.tlength - 2], 0xFF); // the stream ends with EOI
        EXPECT_EQ(bytes[thumb.tlength - 1], 0xD9);
        // The size inside the stream must agree with the size LibRaw reports.
        EXPECT_EQ(jpegSize(bytes, thumb.tlength), std::pair(c.thumbWidth, c.thumbHeight));
    }
}

// LibRaw takes nothing below 22 pixels a side.
TEST(ThinSizes, SmallestAndThinImagesReadBack) {
    // With a limit of 16 the short side of a 1001x22 preview works out at about 0.35 pixels, so
    // writing has to cope with a side that rounds to zero.
    for (const auto& [width, height] : {std::pair{22, 22}, {1001, 22}, {23, 700}}) {
        TempDir dir;
        DngOptions options;
        options.previewSize = 16;
        const RgbImage picture = gradientPicture(width, height);
        writeDng(dir / "thin.dng", picture, options);
        RawReader raw(dir / "thin.dng");
        ASSERT_TRUE(raw.opened()) << width << "x" << height;
        EXPECT_EQ(raw.data().sizes.raw_width, width);
        EXPECT_EQ(raw.data().sizes.raw_height, height);
        // The last sample is in the right place only if all rows before it have the right length.
        EXPECT_EQ(raw.sample(width - 1, height - 1),
                  sensorMosaic(picture, options).at(width - 1, height - 1));
    }
}

} // namespace
} // namespace zentavo::mkraw
