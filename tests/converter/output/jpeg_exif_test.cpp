#include "converter/output/jpeg_exif.h"
#include "support/test_support.h"
#include "writer_fixture.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace zentavo::converter {
namespace {

// A small real JPEG from libjpeg, with or without its JFIF segment.
std::vector<uint8_t> encodeJpeg(bool jfif) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 16;
    info.image_height = 8;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    info.write_JFIF_header = jfif ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(16 * 3);
    for (int y = 0; y < 8; ++y) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<uint8_t>(i * 5 + y * 20);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// The JPEG with `segment` right after its start.
std::vector<uint8_t> withSegment(std::vector<uint8_t> jpeg, const std::vector<uint8_t>& segment) {
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// An EXIF segment naming only the camera's maker: no orientation.
std::vector<uint8_t> makerOnlyExif() {
    const uint8_t tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,   // one entry
                            0x0f, 1, 2, 0, 4, 0, 0, 0, 'A', 'B', 'C', 0, 0, 0, 0, 0};
    std::vector<uint8_t> segment = {0xFF, 0xE1, 0, static_cast<uint8_t>(2 + 6 + sizeof tiff),
                                    'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), std::begin(tiff), std::end(tiff));
    return segment;
}

JpegShot turnedShot(int orientation) {
    JpegShot shot;
    shot.orientation = orientation;
    shot.make = "Canon";
    shot.model = "EOS D30 "; // as stored, blank included
    shot.timestamp = 1650000000;
    shot.shutter = 1 / 125.0f;
    shot.aperture = 5.6f;
    shot.isoSpeed = 400;
    shot.focalLength = 23.5f;
    shot.width = 16;
    shot.height = 8;
    return shot;
}

std::string exiftool(const std::filesystem::path& file, const std::string& arguments) {
    return test::runCommand("exiftool -s3 -f " + arguments + " " + test::quoted(file)).output;
}

TEST(ThumbnailJpeg, OrientationSegmentOnlyWhereTheJpegLacksOne) {
    setenv("TZ", "UTC", 1);
    tzset();
    const std::vector<uint8_t> bare = encodeJpeg(false);
    const std::vector<uint8_t> jfif = encodeJpeg(true);
    const std::vector<uint8_t> ownOrientation = withSegment(bare, exifSegment(turnedShot(3)));
    const std::vector<uint8_t> makerOnly = withSegment(bare, makerOnlyExif());
    const std::vector<uint8_t> notJpeg = {'P', '6', '\n', 1, 2, 3, 4, 5};
    std::vector<uint8_t> truncated(bare.begin(), bare.begin() + 6); // a segment cut short
    struct Case {
        const char* name;
        const std::vector<uint8_t>& jpeg;
        int orientation;
        bool inserted;
        std::size_t insertAt;
    };
    const Case cases[] = {
        {"upright", bare, 1, false, 0},
        {"turned, bare", bare, 6, true, 2},
        {"turned, JFIF first", jfif, 8, true, 2 + 18},
        {"turned, own orientation", ownOrientation, 6, false, 0},
        {"turned, EXIF without orientation", makerOnly, 6, false, 0},
        {"turned, not a JPEG", notJpeg, 6, false, 0},
        {"turned, truncated", truncated, 6, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> written = thumbnailJpeg(c.jpeg, turnedShot(c.orientation));
        EXPECT_EQ(jpegHasOrientation(written), c.inserted || &c.jpeg == &ownOrientation);
        if (!c.inserted) {
            EXPECT_EQ(written, c.jpeg) << "the camera's bytes";
            continue;
        }
        // The camera's bytes around the one new segment.
        const std::vector<uint8_t> segment = exifSegment(turnedShot(c.orientation));
        ASSERT_EQ(written.size(), c.jpeg.size() + segment.size());
        EXPECT_TRUE(std::equal(c.jpeg.begin(), c.jpeg.begin() + c.insertAt, written.begin()));
        EXPECT_TRUE(std::equal(segment.begin(), segment.end(), written.begin() + c.insertAt));
        EXPECT_TRUE(std::equal(c.jpeg.begin() + c.insertAt, c.jpeg.end(),
                               written.begin() + c.insertAt + segment.size()));
    }
    EXPECT_TRUE(jpegHasOrientation(ownOrientation));
    EXPECT_FALSE(jpegHasOrientation(makerOnly));
    EXPECT_FALSE(jpegHasOrientation(jfif));
}

// What viewers and photo software read from the written segment.
TEST(ThumbnailJpeg, OutsideReadersSeeOrientationCameraAndExposure) {
    if (!test::haveProgram("exiftool") || !test::haveProgram("exiv2"))
        GTEST_SKIP() << "exiftool or exiv2 missing (Debian packages libimage-exiftool-perl, exiv2)";
    setenv("TZ", "UTC", 1);
    tzset();
    zentavo::test::TempDir folder;
    struct Case {
        int orientation;
        bool jfif;
        const char* expected;
    };
    const Case cases[] = {
        {6, false, "Rotate 90 CW\n"},
        {8, true, "Rotate 270 CW\n"},
        {3, false, "Rotate 180\n"},
        {2, true, "Mirror horizontal\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto path = folder / "thumb.jpg";
        const std::vector<uint8_t> written = thumbnailJpeg(encodeJpeg(c.jfif), turnedShot(c.orientation));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(written.data()), static_cast<std::streamsize>(written.size()));
        EXPECT_EQ(exiftool(path, "-validate -warning -error -a"), "OK\n-\n-\n")
            << "no warning, no error";
        EXPECT_EQ(exiftool(path, "-Orientation"), c.expected);
        EXPECT_EQ(exiftool(path, "-Make -Model -ExposureTime -FNumber -ISO -FocalLength "
                                 "-DateTimeOriginal -ExifImageWidth -ImageWidth"),
                  "Canon\nEOS D30\n1/125\n5.6\n400\n23.5 mm\n2022:04:15 05:20:00\n16\n16\n");
        const test::CommandResult exiv2 =
            test::runCommand("exiv2 -q -Pv -K Exif.Image.Orientation " + test::quoted(path) + " 2>&1");
        EXPECT_EQ(exiv2.output, std::to_string(c.orientation) + "\n");
    }
}

// A shot without exposure data still gets its orientation, and nothing made up.
TEST(ThumbnailJpeg, UnknownShotValuesAreLeftOut) {
    if (!test::haveProgram("exiftool"))
        GTEST_SKIP() << "exiftool missing (Debian package libimage-exiftool-perl)";
    zentavo::test::TempDir folder;
    JpegShot shot;
    shot.orientation = 6;
    const auto path = folder / "thumb.jpg";
    const std::vector<uint8_t> written = thumbnailJpeg(encodeJpeg(false), shot);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(written.data()), static_cast<std::streamsize>(written.size()));
    EXPECT_EQ(exiftool(path, "-Orientation -Make -ExposureTime -FNumber -ISO -DateTimeOriginal"),
              "Rotate 90 CW\n-\n-\n-\n-\n-\n");
}

} // namespace
} // namespace zentavo::converter
