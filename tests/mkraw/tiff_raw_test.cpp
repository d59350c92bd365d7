// The TIFF-based camera raw file: LibRaw reads it as a camera's own raw file
// (no DNG version) with the samples, levels, colour and tags that went in,
// and processes it exactly as the DNG of the same picture.
#include "mkraw/mkraw.h"
#include "raw_reader.h"
#include "support/test_support.h"

#include <memory>

namespace zentavo::mkraw {
namespace {

using test::RawReader;
using test::TempDir;

// The settings both tests write with. Values differ between channels wherever they can, so a
// mix-up of channels or order cannot pass unnoticed.
DngOptions cameraOptions(Pattern pattern) {
    DngOptions options;
    options.pattern = pattern;
    options.make = "Lumetra";
    options.model = "LX-1";
    // In the order red, green, blue, second green; all four lie below the white level, as the
    // writer demands.
    options.black = {256, 260, 264, 268};
    options.white = 4095;
    options.neutral = {0.6, 1, 0.8};
    options.colorMatrix = {0.7, -0.1, -0.05, -0.4, 1.3, 0.1, -0.08, 0.2, 0.6};
    options.orientation = 6;
    options.previewSize = 40;
    options.exposure.iso = 400;
    options.exposure.focalLength = 35;
    options.lens.model = "Lumetra 18-55mm F3.5-5.6";
    options.gps = GpsPosition{59.33, 18.07, 28.0};
    return options;
}

class TiffRawReadBack : public testing::TestWithParam<Pattern> {
  protected:
    // LibRaw's X-Trans demosaic wants at least 512x512 visible pixels.
    int width() const { return GetParam() == Pattern::XTrans ? 516 : 96; }
    // 516 is a multiple of 6, the repeat of the X-Trans pattern, so the picture holds whole
    // repeats in both directions.
    int height() const { return GetParam() == Pattern::XTrans ? 516 : 64; }
};

TEST_P(TiffRawReadBack, ReadAsTheCamerasOwnRawFileWithWhatWentIn) {
    TempDir dir;
    const DngOptions options = cameraOptions(GetParam());
    const RgbImage picture = makeChart(width(), height());
    const std::string name = std::string("camera") + std::string(kTiffRawExtension);
    writeTiffRaw(dir / name, picture, options);

    RawReader raw(dir / name);
    // Stops here on a file LibRaw refused, since the fields and samples read below would not be
    // filled.
    ASSERT_TRUE(raw.opened());
    const auto& d = raw.data();
    EXPECT_EQ(d.idata.dng_version, 0u) << "a camera raw file, not a DNG";
    EXPECT_STREQ(d.idata.make, "Lumetra");
    EXPECT_STREQ(d.idata.model, "LX-1");
    EXPECT_EQ(d.sizes.raw_width, width());
    EXPECT_EQ(d.sizes.raw_height, height());
    // LibRaw marks X-Trans with the filter value 9. Comparing the two conditions also checks that
    // the Bayer patterns do not get it.
    EXPECT_EQ(d.idata.filters == 9, GetParam() == Pattern::XTrans);
    EXPECT_EQ(d.sizes.flip, 6);
    // The expected samples come from the same picture and options, computed in memory without a
    // file.
    const Mosaic written = sensorMosaic(picture, options);
    // Counted, not asserted one by one: an error in a 516x516 picture would otherwise print
    // hundreds of thousands of messages.
    int mismatches = 0;
    for (int y = 0; y < written.height; ++y)
        for (int x = 0; x < written.width; ++x) {
            mismatches += raw.sample(x, y) != written.at(x, y);
            // Mind the order of arguments: the reader takes x, y and the layout takes row, column.
            mismatches += raw.colorAt(x, y) != written.layout.colorAt(y, x);
        }
    EXPECT_EQ(mismatches, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            const int c = written.layout.colorAt(y, x);
            // The layout reports both greens as kGreen, while the black levels keep them apart, so
            // the second green is looked up at index 3 and expects 268.
            const int channel = c == kGreen && written.layout.isSecondGreen(y, x) ? 3 : c;
            EXPECT_EQ(raw.blackAt(x, y), options.black[channel]) << x << "," << y;
        }
    EXPECT_EQ(d.color.maximum, 4095u);
    // The neutral is the camera's response to white, and the multipliers undo it: 1 / 0.6 for red
    // and 1 / 0.8 for blue, relative to green.
    EXPECT_NEAR(d.color.cam_mul[0] / d.color.cam_mul[1], 1 / 0.6, 1e-4);
    EXPECT_NEAR(d.color.cam_mul[2] / d.color.cam_mul[1], 1 / 0.8, 1e-4);
    EXPECT_FLOAT_EQ(d.other.iso_speed, 400);
    EXPECT_STREQ(d.lens.Lens, "Lumetra 18-55mm F3.5-5.6");
    EXPECT_EQ(d.other.parsed_gps.latref, 'N');
    // The preview is loaded on request. `d` refers to the same LibRaw data, so the fields below
    // show the result.
    ASSERT_EQ(raw.libraw().unpack_thumb(), LIBRAW_SUCCESS);
    EXPECT_EQ(d.thumbnail.tformat, LIBRAW_THUMBNAIL_JPEG);
    EXPECT_EQ(d.thumbnail.twidth, 40);
}

// Processed with the camera's white balance (which brings in its colour
// matrix for a camera raw file), the two files give the same image.
TEST_P(TiffRawReadBack, ProcessedExactlyLikeTheDngOfTheSamePicture) {
    TempDir dir;
    const DngOptions options = cameraOptions(GetParam());
    const RgbImage picture = makeChart(width(), height());
    writeDng(dir / "camera.dng", picture, options);
    writeTiffRaw(dir / "camera.lmr", picture, options);

    // Uses a new LibRaw for each file, so no state carries over. Any failure returns an empty
    // list, which the size check further down catches.
    auto process = [](const std::filesystem::path& path) {
        std::vector<uint16_t> pixels;
        auto libraw = std::make_unique<LibRaw>();
        // Read when the file is opened: it decides on the camera matrix.
        libraw->imgdata.params.use_camera_wb = 1;
        // The samples are read as uint16_t below, which holds only with 16-bit output.
        libraw->imgdata.params.output_bps = 16;
        if (libraw->open_file(path.c_str()) != LIBRAW_SUCCESS ||
            libraw->unpack() != LIBRAW_SUCCESS || libraw->dcraw_process() != LIBRAW_SUCCESS) {
            ADD_FAILURE() << "LibRaw cannot process " << path;
            return pixels;
        }
        int error = 0;
        libraw_processed_image_t* image = libraw->dcraw_make_mem_image(&error);
        if (!image)
            return pixels;
        const auto* samples = reinterpret_cast<const uint16_t*>(image->data);
        // data_size is in bytes, two for each sample. The copy must be made before the image is
        // released.
        pixels.assign(samples, samples + image->data_size / 2);
        LibRaw::dcraw_clear_mem(image);
        return pixels;
    };
    const auto fromDng = process(dir / "camera.dng");
    const auto fromRaw = process(dir / "camera.lmr");
    // Without this check two empty results would count as equal. 96x64 gives 18432 samples; the
    // rotation swaps the sides but keeps the product.
    ASSERT_EQ(fromDng.size(), size_t(width()) * height() * 3);
    // Compared inside EXPECT_TRUE so that a failure does not print both sample lists.
    EXPECT_TRUE(fromRaw == fromDng) << "the processed images differ";
}

INSTANTIATE_TEST_SUITE_P(Patterns, TiffRawReadBack,
                         testing::Values(Pattern::Rggb, Pattern::Gbrg, Pattern::XTrans),
                         [](const auto& info) { return std::string(patternName(info.param)); });

TEST(TiffRaw, BadOptionsWriteNoFile) {
    TempDir dir;
    DngOptions options;
    // White at 100 lies below every black level, which leaves no usable range.
    options.white = 100;
    options.black = {200, 200, 200, 200};
    EXPECT_THROW(writeTiffRaw(dir / "bad.lmr", makeChart(32, 32), options), Error);
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.lmr"));
}

} // namespace
} // namespace zentavo::mkraw
