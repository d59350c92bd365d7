// With the linear interpolation and linear output, the converter's image must
// equal dcraw_emu's TIFF pixel for pixel: the same LibRaw stages run in the
// same order with our colour stage in place of LibRaw's.
#include "converter/pipeline/argument_vector.h"
#include "converter/pipeline/converter_state.h"
#include "converter/pipeline/file_pipeline.h"
#include "converter/pipeline/option_parser.h"
#include "converter/pipeline/raw_processor.h"
#include "support/test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <tiffio.h>
#include <vector>

using namespace zentavo::converter;
namespace fs = std::filesystem;

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint16_t> rgb; // row by row, three samples per pixel
};

Picture readTiff(const fs::path& path) {
    Picture picture;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return picture;
    uint32_t width = 0, height = 0;
    uint16_t samples = 0, bits = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    if (samples == 3 && bits == 16) {
        picture.width = int(width);
        picture.height = int(height);
        picture.rgb.resize(size_t(width) * height * 3);
        for (uint32_t row = 0; row < height; ++row)
            TIFFReadScanline(tiff, picture.rgb.data() + size_t(row) * width * 3, row);
    }
    TIFFClose(tiff);
    return picture;
}

// Our image as dcraw_emu's writer lays it out: turned by the orientation code.
Picture orientedPicture(const ColourImage& image, int flip) {
    Picture picture;
    picture.width = flip & 4 ? image.height : image.width;
    picture.height = flip & 4 ? image.width : image.height;
    for (int row = 0; row < picture.height; ++row)
        for (int col = 0; col < picture.width; ++col) {
            int r = row, c = col;
            if (flip & 4)
                std::swap(r, c);
            if (flip & 2)
                r = image.height - 1 - r;
            if (flip & 1)
                c = image.width - 1 - c;
            const uint16_t* pixel = image.image[size_t(r) * image.width + c];
            picture.rgb.insert(picture.rgb.end(), pixel, pixel + 3);
        }
    return picture;
}

Picture convertWithOurPipeline(const fs::path& raw, const std::string& optionText) {
    options = ProcessingOptions{};
    std::vector<char> text(optionText.begin(), optionText.end());
    text.push_back('\0');
    ArgumentVector vector = buildArgumentVector(text.data(), raw.c_str());
    char empty[] = "";
    vector.entries[size_t(vector.count)] = empty;
    CallOptions call;
    int firstFile = 0;
    EXPECT_EQ(parseOptions(vector.count, vector.entries.data(), call, firstFile), 0);
    FilePipeline file(raw.c_str(), call);
    if (!file.identify() || !file.decode())
        return {};
    return orientedPicture(file.image(), rawProcessor().imgdata.sizes.flip);
}

Picture convertWithDcrawEmu(const fs::path& raw, int space) {
    const fs::path tiff = raw.string() + ".tiff";
    fs::remove(tiff);
    const std::string command = "dcraw_emu -4 -q 0 -w -c 0 -T -o " + std::to_string(space) + " '" +
                                raw.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    return readTiff(tiff);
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
    ASSERT_EQ(std::system("command -v dcraw_emu >/dev/null"), 0)
        << "dcraw_emu (libraw-bin) missing";
    zentavo::test::TempDir dir;
    const fs::path raw = zentavo::test::copyInto(sample, dir.path());
    for (int space = 0; space <= 5; ++space) {
        const Picture theirs = convertWithDcrawEmu(raw, space);
        ASSERT_GT(theirs.width, 0) << "dcraw_emu failed, space " << space;
        ::testing::internal::CaptureStderr();
        const Picture ours =
            convertWithOurPipeline(raw, "zentavo -4 -q 0 -o " + std::to_string(space) + " -w ");
        ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(ours.width, theirs.width) << "space " << space;
        ASSERT_EQ(ours.height, theirs.height) << "space " << space;
        size_t differing = 0;
        for (size_t i = 0; i < ours.rgb.size(); ++i)
            differing += ours.rgb[i] != theirs.rgb[i];
        EXPECT_EQ(differing, 0u) << "samples differ in space " << space;
    }
}

INSTANTIATE_TEST_SUITE_P(Raw, DcrawEquivalence, ::testing::ValuesIn(kDecodableSamples));
