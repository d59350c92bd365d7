/*
 * Opens a raw file with LibRaw and answers questions about single visible pixels: stored sample,
 * black level and colour. The constructor opens and unpacks; samples exist only after both
 * succeeded, so callers check opened() before they ask for one.
 */
#include "raw_reader.h"

#include <gtest/gtest.h>

namespace zentavo::test {

RawReader::RawReader(const std::filesystem::path& path) {
    const int openResult = libraw_->open_file(path.c_str());
    EXPECT_EQ(openResult, LIBRAW_SUCCESS) << libraw_strerror(openResult) << ": " << path;
    if (openResult != LIBRAW_SUCCESS)
        return;
    const int unpackResult = libraw_->unpack();
    EXPECT_EQ(unpackResult, LIBRAW_SUCCESS) << libraw_strerror(unpackResult) << ": " << path;
    opened_ = unpackResult == LIBRAW_SUCCESS;
}

uint16_t RawReader::sample(int x, int y) const {
    // raw_pitch counts bytes, hence the division by 2 for 16-bit samples. The margins turn visible
    // coordinates into those of the full sensor.
    const auto& sizes = libraw_->imgdata.sizes;
    return libraw_->imgdata.rawdata
        .raw_image[(y + sizes.top_margin) * sizes.raw_pitch / 2 + x + sizes.left_margin];
}

unsigned RawReader::blackAt(int x, int y) {
    const auto& color = libraw_->imgdata.color;
    unsigned black = color.black + color.cblack[libraw_->COLOR(y, x)];
    // cblack[4] and cblack[5] hold the pattern's height and width, its values start at 6. In a 2x2
    // pattern, pixel (3, 1) uses entry 6 + 1 * 2 + 1 = 9.
    if (color.cblack[4] && color.cblack[5])
        black += color.cblack[6 + (y % color.cblack[4]) * color.cblack[5] + x % color.cblack[5]];
    return black;
}

int RawReader::colorAt(int x, int y) {
    const int color = libraw_->COLOR(y, x);
    return color == 3 ? 1 : color;
}

} // namespace zentavo::test
