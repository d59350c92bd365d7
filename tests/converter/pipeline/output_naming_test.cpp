/*
 * Checks how an output file's name is put together: outputExtension picks the extension, and
 * outputName sets it in place of the last one in the base, or in the raw path where no base is
 * given.
 */
#include "converter/pipeline/output_naming.h"

#include <gtest/gtest.h>
#include <string>

using namespace zentavo::converter;

TEST(OutputNaming, Extensions) {
    // Thumbnails and DNG keep their own extension even with the TIFF flag set; the colour count
    // matters for images without it.
    EXPECT_STREQ(outputExtension(OutputKind::JpegThumbnail, true, 3), ".jpg");
    EXPECT_STREQ(outputExtension(OutputKind::PixmapThumbnail, true, 3), ".ppm");
    EXPECT_STREQ(outputExtension(OutputKind::Dng, true, 3), ".dng");
    EXPECT_STREQ(outputExtension(OutputKind::Image, true, 3), ".tiff");
    const char* byColours[] = {".pgm", ".ppm", ".ppm", ".pam"};
    for (int colors = 1; colors <= 4; ++colors)
        EXPECT_STREQ(outputExtension(OutputKind::Image, false, colors), byColours[colors - 1]);
}

TEST(OutputNaming, Names) {
    struct Case {
        const char* base;
        const char* input;
        bool thumbnail;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"F/IMG_1.CR2", "/raw/IMG_1.CR2", false, ".tiff", "F/IMG_1.tiff"},
        {"F/IMG_1.CR2", "/raw/IMG_1.CR2", false, ".dng", "F/IMG_1.dng"},
        {"F/IMG_1.CR2", "/raw/IMG_1.CR2", true, ".jpg", "F/IMG_1.thumb.jpg"},
        {"", "/raw/IMG_1.CR2", false, ".tiff", "/raw/IMG_1.tiff"}, // beside the raw file
        {"", "/raw.d/NODOT", false, ".tiff", "/raw.d/NODOT.tiff"}, // a folder's dot stays
        {"", "/raw/A.B.NEF", true, ".jpg", "/raw/A.B.thumb.jpg"},  // only the last dot
        {"/tmp/preview", "/raw/X.NEF", true, ".jpg", "/tmp/preview.thumb.jpg"},
        {"/tmp.d/preview", "/raw/X.NEF", true, ".jpg", "/tmp.d/preview.thumb.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outputName(c.base, c.input, c.thumbnail, c.extension), c.expected) << c.input;
}

TEST(OutputNaming, NameTooLongForItsBufferIsRefused) {
    const std::string longBase = "/" + std::string(505, 'a') + ".CR2";
    // The base has 510 characters. With .tiff the name has 511, or 512 bytes with its terminator,
    // and is returned; with .thumb.jpg it would have 516 and comes back empty rather than cut
    // short.
    EXPECT_EQ(outputName(longBase.c_str(), "/raw/X.CR2", false, ".tiff"),
              "/" + std::string(505, 'a') + ".tiff");
    EXPECT_EQ(outputName(longBase.c_str(), "/raw/X.CR2", true, ".jpg"), "");
}
