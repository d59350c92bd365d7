// Pictures going in: the readers, fitting to a size, the chart, and the
// option checks of the writer.
#include "mkraw/mkraw.h"
#include "support/test_support.h"

#include <cstring>
#include <fstream>
#include <png.h>
#include <tiffio.h>
#include <tuple>

namespace zentavo::mkraw {
namespace {

using test::TempDir;

// 5x3 pixels with distinct values in every channel, full 16-bit range.
RgbImage samplePicture(bool eightBit) {
    // Fills the 45 samples from a formula, so a swapped channel, row or column shows up as a wrong
    // number. When eightBit is set, the samples are limited to what an 8-bit file can hold, which
    // lets the same exact comparison serve both depths.
    RgbImage picture(5, 3);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        // 4099 is odd, so the 16-bit values repeat only after 65536 steps, far beyond the 45 used
        // here. The remainder does wrap: i = 15 gives 61502, i = 16 gives 65601 and becomes 65.
        const unsigned value = (i * 4099 + 17) % 65536;
        // Keeps the high byte and repeats it in the low one: 4116 is 0x1014, its high byte 16
        // times 257 is 4112, or 0x1010. A writer that stores v >> 8 then loses nothing, and a
        // reader that widens by 257 gets the same number back.
        picture.pixels[i] = static_cast<uint16_t>(eightBit ? (value >> 8) * 257 : value);
    }
    return picture;
}

// Writes through libpng directly, so the reader is checked against an independent encoder. With
// grey set, one channel is written, taken from red; green and blue of the picture are ignored.
void writePng(const std::filesystem::path& path, const RgbImage& picture, int bits, bool grey) {
    FILE* file = std::fopen(path.c_str(), "wb");
    // A fatal assertion leaves just this helper, not the test that called it, and needs a function
    // returning void, as this one does.
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.width, picture.height, bits,
                 grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int channels = grey ? 1 : 3;
    // Bytes of one row: 5 pixels of 3 channels at 16 bits make 30, at 8 bits 15.
    std::vector<png_byte> row(picture.width * channels * bits / 8);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x)
            for (int c = 0; c < channels; ++c) {
                const uint16_t v = picture.at(x, y, c);
                const size_t i = size_t(x) * channels + c;
                if (bits == 16) {
                    // PNG stores 16-bit samples with the high byte first, so the bytes are placed
                    // by hand and the result does not depend on the machine's byte order.
                    row[2 * i] = v >> 8;
                    row[2 * i + 1] = v & 0xFF;
                } else {
                    row[i] = v >> 8;
                }
            }
        png_write_row(png, row.data());
    }
    // Writes the closing chunk and must come before the structs are destroyed. libpng does not
    // close a FILE it was handed, so fclose follows separately.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Same contract as writePng, through libtiff. No compression is set, so the strips hold plain
// samples.
void writeTiff(const std::filesystem::path& path, const RgbImage& picture, int bits, bool grey) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    const int channels = grey ? 1 : 3;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, picture.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, picture.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    // Samples of a pixel lie next to each other, which is what the index x * channels + c below
    // relies on.
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Three rows at two per strip give two strips, the last one only half full, so the reader has
    // to handle more than one strip and a short one.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
    std::vector<uint8_t> row(picture.width * channels * bits / 8);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x)
            for (int c = 0; c < channels; ++c) {
                const uint16_t v = picture.at(x, y, c);
                const size_t i = size_t(x) * channels + c;
                // libtiff takes 16-bit samples in the machine's own order and records that order
                // in the file, so the value is copied as it is, unlike in the PNG writer.
                if (bits == 16)
                    std::memcpy(&row[2 * i], &v, 2);
                else
                    row[i] = v >> 8;
            }
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFClose(tiff);
}

// Writes the binary PNM kinds by hand: P5 with one channel for grey, P6 with three for colour. The
// stream closes when the function returns, so the file is complete before it is read.
void writePnm(const std::filesystem::path& path, const RgbImage& picture, int bits, bool grey) {
    std::ofstream out(path, std::ios::binary);
    // The comment line between the magic number and the size is legal PNM; a reader that does not
    // skip it would take it for the width.
    out << (grey ? "P5" : "P6") << "\n# made by a test\n"
        << picture.width << " " << picture.height << "\n"
        << (bits == 16 ? 65535 : 255) << "\n";
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            for (int c = 0; c < (grey ? 1 : 3); ++c) {
                const uint16_t v = picture.at(x, y, c);
                // 16-bit PNM samples have the high byte first: 4116 is written as 16, then 20. At
                // 8 bits the high byte alone is written.
                if (bits == 16)
                    out.put(static_cast<char>(v >> 8));
                out.put(static_cast<char>(bits == 16 ? v & 0xFF : v >> 8));
            }
}

// One row of the format table. The three writers share the signature of `write`, so the test body
// needs no branch for the format; `name` becomes part of the test's name and so must be unique and
// made of letters, digits and underscores.
struct ReaderCase {
    const char* name;
    void (*write)(const std::filesystem::path&, const RgbImage&, int, bool);
    int bits;
    bool grey;
};

// GoogleTest finds this by argument lookup and prints the name where it would otherwise dump the
// bytes of the struct.
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

// Carries the ReaderCase for the TEST_P below. The plain TESTs with the same suite name do not use
// this class and have no GetParam().
class PictureReader : public testing::TestWithParam<ReaderCase> {};

TEST_P(PictureReader, ReadsExactValues) {
    const ReaderCase& c = GetParam();
    TempDir dir;
    RgbImage written = samplePicture(c.bits == 8);
    // i - i % 3 is the index of the pixel's red sample: 7 goes to 6. Working in place is fine,
    // because red is reached first and is copied onto itself. The reader is then expected to
    // return three equal channels.
    if (c.grey) // grey pictures carry the red channel's values
        for (size_t i = 0; i < written.pixels.size(); ++i)
            written.pixels[i] = written.pixels[i - i % 3];
    c.write(dir / "picture", written, c.bits, c.grey); // no extension: detected by content
    const RgbImage read = readPicture(dir / "picture");
    // The sizes are compared first, since equal sample lists alone would not tell a 5x3 picture
    // from a 3x5 one.
    ASSERT_EQ(read.width, written.width);
    ASSERT_EQ(read.height, written.height);
    EXPECT_EQ(read.pixels, written.pixels);
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureReader,
                         testing::Values(ReaderCase{"png8", writePng, 8, false},
                                         ReaderCase{"png16", writePng, 16, false},
                                         ReaderCase{"png16_grey", writePng, 16, true},
                                         ReaderCase{"tiff8", writeTiff, 8, false},
                                         ReaderCase{"tiff16", writeTiff, 16, false},
                                         ReaderCase{"tiff8_grey", writeTiff, 8, true},
                                         ReaderCase{"ppm8", writePnm, 8, false},
                                         ReaderCase{"ppm16", writePnm, 16, false},
                                         ReaderCase{"pgm8", writePnm, 8, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The demosaic benchmark sets: Kodak as 8-bit PNG, McMaster as PackBits TIFF.
TEST(PictureReader, ReadsTheBenchmarkPictures) {
    ZENTAVO_TESTDATA_FILE(kodak, "kodak/kodim01.png");
    ZENTAVO_TESTDATA_FILE(mcmaster, "mcm/1.tif");
    for (const auto& [path, width, height] : {std::tuple{kodak, 768, 512}, {mcmaster, 500, 500}}) {
        const RgbImage picture = readPicture(path);
        EXPECT_EQ(picture.width, width) << path;
        EXPECT_EQ(picture.height, height) << path;
        // Start values are the wrong way round on purpose: an empty or single-valued picture
        // leaves low at or above high and fails the last check.
        uint16_t low = 65535, high = 0;
        for (uint16_t value : picture.pixels) {
            // Widening by 257 repeats the byte, 0xAB becoming 0xABAB, so each sample must divide
            // by 257.
            ASSERT_EQ(value % 257, 0) << path; // 8-bit values, widened
            low = std::min(low, value);
            high = std::max(high, value);
        }
        EXPECT_LT(low, high) << path;
    }
}

TEST(PictureReader, BadFilesGiveClearErrors) {
    TempDir dir;
    // The temporary stream is closed at the end of its statement, so the bytes are on disk when
    // the path is returned.
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    };
    // A real PNG is made first and then cut in half, so the signature is right and the failure
    // comes later, in the data.
    writePng(dir / "full.png", samplePicture(false), 16, false);
    const std::string png = test::readWholeFile(dir / "full.png");
    struct Case {
        std::filesystem::path path;
        const char* expected;
    };
    // All files are written while this list is built, before the first pass. short.ppm promises 4
    // * 4 * 3 = 48 bytes and has 3. cut.tif needs its explicit length of 8, because a plain C
    // string would end at the first zero byte; its header points to a directory at offset 8, just
    // where the file ends.
    for (const Case& c :
         {Case{dir / "missing.png", "cannot open"}, Case{dir.path(), "folder"},
          Case{write("text.png", "just some text"), "not a PNG, TIFF"},
          Case{write("cut.png", png.substr(0, png.size() / 2)), "PNG"},
          Case{write("short.ppm", "P6\n4 4\n255\nabc"), "shorter"},
          Case{write("huge.ppm", "P6\n99999 99999\n255\n"), "out of range"},
          Case{write("badmax.ppm", "P6\n2 2\n0\n"), "maximum"},
          Case{write("cut.tif", std::string("II*\0\x08\0\0\0", 8)), "cannot open"}}) {
        try {
            readPicture(c.path);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos)
                << c.path << ": " << error.what();
        }
    }
}

TEST(FitPicture, TileRepeatsThePicture) {
    const RgbImage picture = samplePicture(false);
    // Neither 12 nor 7 is a multiple of 5 or 3, so the last tiles are cut: column 11 must show
    // source column 1, and row 6 source row 0.
    const RgbImage tiled = fitPicture(picture, 12, 7, Fit::Tile);
    ASSERT_EQ(tiled.width, 12);
    ASSERT_EQ(tiled.height, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 12; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(tiled.at(x, y, c), picture.at(x % 5, y % 3, c)) << x << "," << y;
}

TEST(FitPicture, ScaleCoversTheSizeAndKeepsTheContent) {
    // Left half red, right half blue; scaled to a taller aspect, the sides are cut.
    RgbImage picture(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            picture.at(x, y, x < 4 ? 0 : 2) = 60000;
    // Covering 16x16 from 8x4 takes the larger factor, 16 / 4 = 4, which gives 32x16. Sixteen
    // columns have to go, and with red still at the left edge and blue at the right, the cut must
    // come from both sides.
    const RgbImage scaled = fitPicture(picture, 16, 16, Fit::Scale);
    ASSERT_EQ(scaled.width, 16);
    ASSERT_EQ(scaled.height, 16);
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(scaled.at(0, y, 0), 60000);
        EXPECT_EQ(scaled.at(0, y, 2), 0);
        EXPECT_EQ(scaled.at(15, y, 2), 60000);
        EXPECT_EQ(scaled.at(15, y, 0), 0);
        // Only the middle blends; nothing overshoots.
        for (int x = 0; x < 16; ++x)
            EXPECT_LE(scaled.at(x, y, 0), 60000);
    }
}

TEST(Chart, AnySizeFromTinyToWideHasItsFeatures) {
    // The tiny sizes are checked for width and height only; a 1x1 chart has no room for the
    // features tested below.
    for (const auto& [width, height] : {std::pair{1, 1}, {3, 2}, {2, 9}, {600, 400}, {400, 600}}) {
        const RgbImage chart = makeChart(width, height);
        EXPECT_EQ(chart.width, width);
        EXPECT_EQ(chart.height, height);
    }
    // At a usable size it has saturated colour, neutral greys and both extremes.
    const RgbImage chart = makeChart(600, 400);
    // Each flag is set by a single pixel that qualifies anywhere in the chart, and stays set.
    bool saturated = false, grey = false, dark = false, light = false;
    for (int y = 0; y < chart.height; ++y)
        for (int x = 0; x < chart.width; ++x) {
            const int r = chart.at(x, y, 0), g = chart.at(x, y, 1), b = chart.at(x, y, 2);
            saturated |= std::max({r, g, b}) - std::min({r, g, b}) > 40000;
            // The channels must be exactly equal, so a grey with even a slight tint does not
            // count.
            grey |= r == g && g == b && r > 20000 && r < 45000;
            dark |= r == g && g == b && r < 5000;
            light |= r == g && g == b && r > 60000;
        }
    EXPECT_TRUE(saturated && grey && dark && light);
}

TEST(Options, InvalidOptionsAreRefusedAndNoFileIsLeft) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; a case that
        // needs a local variable would call for std::function.
        void (*change)(DngOptions&);
        const char* expected;
    };
    // Each case spoils one thing. In the singular matrix the second row is twice the first, so the
    // determinant is 0 and no inverse exists.
    const Case cases[] = {
        {"black at white", [](DngOptions& o) { o.black[2] = o.white; }, "black"},
        {"zero neutral", [](DngOptions& o) { o.neutral[0] = 0; }, "neutral"},
        {"orientation", [](DngOptions& o) { o.orientation = 9; }, "orientation"},
        {"singular matrix", [](DngOptions& o) { o.colorMatrix = {1, 2, 3, 2, 4, 6, 0, 0, 1}; },
         "matrix"},
        {"empty make", [](DngOptions& o) { o.make.clear(); }, "make"},
        {"iso", [](DngOptions& o) { o.exposure.iso = 0; }, "ISO"},
        {"negative exposure", [](DngOptions& o) { o.exposure.exposureTime = -1; }, "exposure"},
        {"lens spec",
         [](DngOptions& o) {
             o.lens.specification = {{24, 70, 0, 2.8}};
         },
         "lens"},
        {"latitude",
         [](DngOptions& o) {
             o.gps = GpsPosition{91, 0, {}};
         },
         "latitude"},
        {"longitude",
         [](DngOptions& o) {
             o.gps = GpsPosition{0, -181, {}};
         },
         "longitude"},
    };
    TempDir dir;
    const RgbImage picture = makeChart(24, 24);
    for (const Case& c : cases) {
        // Fresh options for each case keep the previous change out, so the message can be tied to
        // this one.
        DngOptions options;
        c.change(options);
        try {
            writeDng(dir / "bad.dng", picture, options);
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos)
                << c.name << ": " << error.what();
        }
        // The file name is shared by the cases, so a file left by one can make later ones fail
        // too; look at the first name reported.
        EXPECT_FALSE(std::filesystem::exists(dir / "bad.dng")) << c.name;
    }
}

TEST(Options, UnwritablePlaceGivesAnError) {
    TempDir dir;
    EXPECT_THROW(writeDng(dir / "no" / "such" / "folder.dng", makeChart(24, 24), {}), Error);
}

} // namespace
} // namespace zentavo::mkraw
