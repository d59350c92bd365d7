#include "converter/output/jpeg_exif.h"
#include "support/test_support.h"
#include "writer_fixture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sstream>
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

// An EXIF segment without orientation, in either byte order: its first
// directory holds a SHORT entry for each of `tags` (the tag as its value) and
// `tail` bytes of other data follow it. `directory` 0 puts it right after the
// header; anything else is where the header points.
std::vector<uint8_t> exifWithout(bool bigEndian, const std::vector<uint16_t>& tags,
                                 std::size_t tail = 0, uint32_t directory = 0) {
    std::vector<uint8_t> tiff;
    auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            tiff.push_back(static_cast<uint8_t>(value >> 8 * (bigEndian ? size - 1 - i : i)));
    };
    const auto order = static_cast<uint8_t>(bigEndian ? 'M' : 'I');
    tiff = {order, order};
    put(42, 2);
    put(directory != 0 ? directory : 8, 4);
    put(static_cast<uint32_t>(tags.size()), 2);
    for (uint16_t tag : tags) {
        put(tag, 2);
        put(3, 2); // SHORT
        put(1, 4);
        put(tag, 2);
        put(0, 2);
    }
    put(0, 4);
    tiff.resize(tiff.size() + tail, 0xA5);
    const std::size_t length = 2 + 6 + tiff.size();
    std::vector<uint8_t> segment = {0xFF, 0xE1, static_cast<uint8_t>(length >> 8),
                                    static_cast<uint8_t>(length)};
    segment.insert(segment.end(), {'E', 'x', 'i', 'f', 0, 0});
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    return segment;
}

// An EXIF segment naming only the camera's maker: no orientation.
std::vector<uint8_t> makerOnlyExif() {
    return exifWithout(false, {0x010f});
}

// The segment without its last `bytes`, its length word telling so.
std::vector<uint8_t> cutShort(std::vector<uint8_t> segment, std::size_t bytes) {
    segment.resize(segment.size() - bytes);
    segment[2] = static_cast<uint8_t>((segment.size() - 2) >> 8);
    segment[3] = static_cast<uint8_t>(segment.size() - 2);
    return segment;
}

// exiv2's value of `key`, or its complaint.
std::string exiv2Value(const std::filesystem::path& file, const char* key) {
    return test::runCommand(std::string("exiv2 -q -Pv -K ") + key + " " + test::quoted(file) +
                            " 2>&1")
        .output;
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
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
        {"upright, EXIF without orientation", makerOnly, 1, false, 0},
        {"turned, bare", bare, 6, true, 2},
        {"turned, JFIF first", jfif, 8, true, 2 + 18},
        {"turned, own orientation", ownOrientation, 6, false, 0},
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

// A JPEG with an EXIF segment of its own but no orientation: the segment gains
// an Orientation entry, and every byte the camera wrote stays where it was
// inside it (offsets of sub-directories and maker notes count from the TIFF
// header), bar the segment's length and the header's pointer to the first
// directory. Where that cannot be done, the JPEG is written as stored.
TEST(ThumbnailJpeg, OwnExifSegmentGainsTheOrientation) {
    const std::vector<uint8_t> bare = encodeJpeg(false);
    const std::vector<uint8_t> jfif = encodeJpeg(true);
    // With a first directory of two entries, the rebuilt segment is 90 bytes
    // and the tail: 65536 at most, for its length word counts to 65535 and
    // directories start on even offsets.
    const std::size_t fullTail = 65446;
    struct Case {
        const char* name;
        std::vector<uint8_t> exif;
        bool afterJfif;
        bool rebuilt;
        int orientation;
    };
    const Case cases[] = {
        {"little-endian, orientation last", exifWithout(false, {256, 0x010f}), false, true, 6},
        {"big-endian, orientation among the others, odd size",
         exifWithout(true, {256, 257, 282, 296}, 1), false, true, 8},
        {"after JFIF", exifWithout(false, {256, 34665}), true, true, 3},
        {"just fits 64 KB", exifWithout(true, {256, 257}, fullTail), false, true, 6},
        {"would outgrow 64 KB", exifWithout(true, {256, 257}, fullTail + 1), false, false, 6},
        {"first directory past the end", exifWithout(false, {256}, 0, 4000), false, false, 6},
        {"first directory cut short", cutShort(exifWithout(false, {256, 257}), 6), false, false, 6},
    };
    zentavo::test::TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> jpeg = c.afterJfif ? jfif : bare;
        const std::size_t start = c.afterJfif ? 2 + 18 : 2;
        jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(start), c.exif.begin(),
                    c.exif.end());
        const std::vector<uint8_t> written = thumbnailJpeg(jpeg, turnedShot(c.orientation));
        if (!c.rebuilt) {
            EXPECT_EQ(written, jpeg) << "the camera's bytes";
            continue;
        }
        ASSERT_TRUE(jpegHasOrientation(written));
        ASSERT_GT(written.size(), jpeg.size());
        const std::size_t grown = written.size() - jpeg.size();
        const std::size_t segmentEnd = start + c.exif.size();
        EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(start),
                               written.begin()));
        EXPECT_TRUE(std::equal(jpeg.begin() + static_cast<std::ptrdiff_t>(segmentEnd), jpeg.end(),
                               written.begin() + static_cast<std::ptrdiff_t>(segmentEnd + grown)))
            << "the picture after the segment";
        EXPECT_EQ(written[start + 2] << 8 | written[start + 3],
                  static_cast<int>(c.exif.size() + grown - 2));
        for (std::size_t i = 0; i < c.exif.size(); ++i) {
            const bool lengthOrPointer = (i >= 2 && i < 4) || (i >= 14 && i < 18);
            if (!lengthOrPointer && written[start + i] != c.exif[i]) {
                ADD_FAILURE() << "byte " << i << " of the segment moved or changed";
                break;
            }
        }
        if (!test::haveProgram("exiv2"))
            continue;
        const auto path = folder / "thumb.jpg";
        writeFile(path, written);
        // The entries read back in the segment's byte order, the new one too.
        EXPECT_EQ(exiv2Value(path, "Exif.Image.Orientation"), std::to_string(c.orientation) + "\n");
        EXPECT_EQ(exiv2Value(path, "Exif.Image.ImageWidth"), "256\n");
    }
}

// A camera's real EXIF data, maker notes and a thumbnail in IFD1 included,
// copied into a JPEG by exiftool and the orientation taken out: after the
// rebuild exiftool and exiv2 read every tag as before, and the orientation.
TEST(ThumbnailJpeg, CameraExifReadsTheSameWithTheOrientation) {
    if (!test::haveProgram("exiftool") || !test::haveProgram("exiv2"))
        GTEST_SKIP() << "exiftool or exiv2 missing (Debian packages libimage-exiftool-perl, exiv2)";
    // A Canon maker note: its offsets count from the TIFF header.
    ZENTAVO_TESTDATA_FILE(camera, "raw/bad/stripped_canon_350d.cr2");
    zentavo::test::TempDir folder;
    const auto small = folder / "small.jpg";
    writeFile(small, encodeJpeg(true));
    for (const char* byteOrder : {"II", "MM"}) {
        SCOPED_TRACE(byteOrder);
        const auto fixture = folder / "fixture.jpg", thumb = folder / "thumb.jpg";
        writeFile(fixture, encodeJpeg(true));
        const test::CommandResult made = test::runCommand(
            "exiftool -q -overwrite_original -tagsFromFile " + test::quoted(camera) +
            " -all:all -Orientation= -ExifByteOrder=" + byteOrder +
            " '-ThumbnailImage<=" + small.string() + "' " + test::quoted(fixture) + " 2>&1");
        ASSERT_EQ(made.status, 0) << made.output;
        const std::vector<uint8_t> original = test::readFileBytes(fixture);
        ASSERT_FALSE(jpegHasOrientation(original));
        writeFile(thumb, thumbnailJpeg(original, turnedShot(6)));

        // All tags but the file's own, with their values as numbers.
        const auto tags = [](const std::filesystem::path& file) {
            return test::runCommand("exiftool -a -G1 -s -n -e --File:all --ExifTool:all " +
                                    test::quoted(file))
                .output;
        };
        const std::string before = tags(fixture), after = tags(thumb);
        ASSERT_NE(before.find("[Canon]"), std::string::npos) << "the maker note was copied";
        ASSERT_NE(before.find("[IFD1]"), std::string::npos) << "the thumbnail was added";
        const std::string orientation = "[IFD0]          Orientation                     : 6\n";
        const std::size_t added = after.find(orientation);
        ASSERT_NE(added, std::string::npos) << after;
        EXPECT_EQ(after.substr(0, added) + after.substr(added + orientation.size()), before);
        EXPECT_EQ(test::runCommand("exiftool -b -ThumbnailImage " + test::quoted(thumb)).output,
                  test::runCommand("exiftool -b -ThumbnailImage " + test::quoted(fixture)).output);
        EXPECT_EQ(
            test::runCommand("exiftool -s3 -validate -warning -error -a " + test::quoted(thumb))
                .output,
            test::runCommand("exiftool -s3 -validate -warning -error -a " + test::quoted(fixture))
                .output);

        // exiv2: the same keys and values, and the orientation among them.
        const auto exiv2 = [](const std::filesystem::path& file) {
            std::istringstream lines(
                test::runCommand("exiv2 -q -Pkv " + test::quoted(file) + " 2>&1").output);
            std::vector<std::string> keysAndValues;
            for (std::string line; std::getline(lines, line);)
                keysAndValues.push_back(line);
            return keysAndValues;
        };
        const std::vector<std::string> exiv2Before = exiv2(fixture);
        std::vector<std::string> exiv2After = exiv2(thumb);
        std::erase_if(exiv2After, [](const std::string& line) {
            return line.starts_with("Exif.Image.Orientation ");
        });
        EXPECT_EQ(exiv2After, exiv2Before);
        // exiv2 decodes the Canon maker note only in the little-endian copy.
        if (std::string(byteOrder) == "II") {
            EXPECT_NE(std::find_if(
                          exiv2Before.begin(), exiv2Before.end(),
                          [](const std::string& line) { return line.starts_with("Exif.Canon."); }),
                      exiv2Before.end());
        }
        EXPECT_EQ(exiv2Value(thumb, "Exif.Image.Orientation"), "6\n");
    }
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
