#include "converter/common/thread_engine.h"
#include "converter/output/output_tables.h"
#include "converter/output/tiff_header.h"
#include "converter/output/tiff_writer.h"
#include "converter/output/tone_curve.h"
#include "support/test_support.h"
#include "support/tiff_image.h"
#include "writer_fixture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <memory>
#include <string>

namespace zentavo::converter {
namespace {

using test::SyntheticImage;

// The first save, without a buffer, only reports the size; the second fills a vector of that size.
// The profile must stay open until both are done.
std::vector<uint8_t> srgbProfile() {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// The word positions are those the GPS directory points at: latitude, longitude and time take six
// words each, and 345 over 10 is an altitude of 34.5. The text copies include their NUL, and words
// not set stay zero.
GpsBlock someGps() {
    GpsBlock gps{};
    const uint32_t words[20] = {52, 1, 31, 1, 1200, 100, 13, 1, 24,  1,
                                30, 1, 10, 1, 20,   1,   30, 1, 345, 10};
    std::memcpy(gps.data(), words, sizeof words);
    std::memcpy(&gps[20], "WGS-84", 7);
    std::memcpy(&gps[23], "2022:03:04", 11);
    gps[29] = 'N';
    gps[30] = 'E';
    return gps;
}

// A linear 16-bit conversion (-4 -6 -T) of the synthetic image.
OutputImage linearOutput(const SyntheticImage& image) {
    OutputImage output;
    output.image = image.pixels();
    output.width = image.width();
    output.height = image.height();
    output.colors = 3;
    output.outputBps = 16;
    output.outputTiff = 1;
    // A gamma of 1 with a slope of 1, and no automatic brightening, leave the tone curve without
    // effect, so tests can compare samples exactly.
    output.gamm[0] = output.gamm[1] = 1.0;
    output.noAutoBright = 1;
    output.make = "Canon";
    output.model = "Canon EOS 5D";
    output.description = "a test image";
    output.artist = "Zentavo tests";
    // A fixed time lets a header built later from the same record match the one in the file.
    output.timestamp = 1650000000;
    output.isoSpeed = 400;
    output.shutter = 0.01f;
    output.aperture = 8;
    output.focalLength = 50;
    return output;
}

// The record is taken by value, so the file handle set here does not outlast the call in the
// caller's copy. False means either that the file could not be opened or that the writer's result
// differed from the expected one.
bool writeTo(const std::filesystem::path& path, OutputImage output,
             ImageWriteResult expected = ImageWriteResult::Written) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    output.output = file;
    ImageWriteResult result = write_ppm_tiff_new(output);
    // Closing flushes the buffered bytes, so callers may read the file as soon as this returns.
    std::fclose(file);
    return result == expected;
}

using TiffPixels = zentavo::test::TiffImage;
using zentavo::test::readTiffImage;

void expectLinearPixels(const TiffPixels& pixels, const SyntheticImage& image) {
    // Dimensions and sample count come first because the loop below indexes by them.
    ASSERT_EQ(pixels.width, static_cast<uint32_t>(image.width()));
    ASSERT_EQ(pixels.height, static_cast<uint32_t>(image.height()));
    ASSERT_EQ(pixels.samples, 3);
    ASSERT_EQ(pixels.bits, 16);
    ASSERT_EQ(pixels.pixels.size(), static_cast<std::size_t>(image.width()) * image.height() * 3);
    // Counting gives a single failure with a total. Checking each sample on its own could print
    // 2553 messages for an image of 37 by 23.
    int differences = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < 3; ++c)
                differences +=
                    pixels.pixels[(static_cast<std::size_t>(y) * image.width() + x) * 3 + c] !=
                    image.sample(y, x, c);
    EXPECT_EQ(differences, 0);
}

TEST(TiffWriter, LinearOutputKeepsEverySampleWithProfileAndGps) {
    zentavo::test::TempDir folder;
    SyntheticImage image(37, 23);
    const std::vector<uint8_t> icc = srgbProfile();
    struct Case {
        bool withIcc, withGps;
    };
    // The four combinations cover all three header sizes, since a profile alone does not enlarge
    // the header.
    for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "icc " << c.withIcc << " gps " << c.withGps);
        OutputImage output = linearOutput(image);
        if (c.withIcc)
            output.iccProfile = icc;
        if (c.withGps)
            output.gps = someGps();
        // Every pass reuses this path; opening for writing empties the file first.
        const auto path = folder / "linear.tiff";
        ASSERT_TRUE(writeTo(path, output));
        const TiffPixels pixels = readTiffImage(path);
        expectLinearPixels(pixels, image);
        EXPECT_EQ(pixels.icc, c.withIcc ? icc : std::vector<uint8_t>());
        tiff_hdr header;
        tiff_head_new(output, header, 1);
        // The size leaves no room for row padding, even at the odd width of 37. Without profile or
        // GPS it is 21628 plus 5106, or 26734 bytes.
        EXPECT_EQ(std::filesystem::file_size(path),
                  header.bytes.size() + output.iccProfile.size() + 37 * 23 * 6);
    }
}

// Rows are packed and written in blocks of several megabytes: an image of
// two blocks, the second one short, keeps every sample in its place.
TEST(TiffWriter, ImagesOfSeveralWriteBlocksKeepEverySample) {
    zentavo::test::TempDir folder;
    SyntheticImage image(1000, 1601); // 6000 bytes a row, 699 rows a block
    OutputImage output = linearOutput(image);
    const auto path = folder / "large.tiff";
    ASSERT_TRUE(writeTo(path, output));
    expectLinearPixels(readTiffImage(path), image);
    tiff_hdr header;
    tiff_head_new(output, header, 1);
    EXPECT_EQ(std::filesystem::file_size(path), header.bytes.size() + 1000 * 1601 * 6);
}

TEST(TiffWriter, OrientationIsATagAndPixelsStayUnrotated) {
    zentavo::test::TempDir folder;
    // Unequal sides would expose a swap of width and height for the codes that turn the image by
    // 90 degrees.
    SyntheticImage image(9, 5);
    for (int code = 0; code < 8; ++code) {
        OutputImage output = linearOutput(image);
        output.orientation = code;
        const auto path = folder / "turned.tiff";
        ASSERT_TRUE(writeTo(path, output));
        const TiffPixels pixels = readTiffImage(path);
        EXPECT_EQ(pixels.orientation, tiffOrientation(code)) << "code " << code;
        expectLinearPixels(pixels, image);
    }
}

TEST(TiffWriter, ToneCurveAndEightBitSamples) {
    zentavo::test::TempDir folder;
    SyntheticImage image(16, 8);
    OutputImage output = linearOutput(image);
    // Unlike the linear case, this curve changes the samples, so the test shows that it is applied
    // before the cut to eight bits.
    output.gamm[0] = 0.45;
    output.gamm[1] = 4.5;
    output.outputBps = 8;
    const auto path = folder / "gamma.tiff";
    ASSERT_TRUE(writeTo(path, output));
    const std::vector<uint8_t> bytes = test::readFileBytes(path);
    const std::vector<uint16_t> curve = calcCurve(output);
    tiff_hdr header;
    tiff_head_new(output, header, 1);
    ASSERT_EQ(bytes.size(), header.bytes.size() + 16 * 8 * 3);
    // Pixel offsets below count from the end of the header, so the file must begin with exactly
    // that block.
    EXPECT_TRUE(std::equal(header.bytes.begin(), header.bytes.end(), bytes.begin()));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(bytes[header.bytes.size() + (y * 16 + x) * 3 + c],
                          curve[image.sample(y, x, c)] >> 8);
}

TEST(TiffWriter, PortablePixmapsCarryBigEndianSamples) {
    zentavo::test::TempDir folder;
    SyntheticImage image(4, 3);
    struct Case {
        int colors, bps;
        std::string header;
    };
    // The colour count selects the format: one gives P5, three P6, and four the P7 form, whose
    // header names its depth. The largest value follows the sample size.
    const Case cases[] = {
        {3, 16, "P6\n4 3\n65535\n"},
        {1, 8, "P5\n4 3\n255\n"},
        {4, 16, "P7\nWIDTH 4\nHEIGHT 3\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGBG\nENDHDR\n"},
    };
    for (const Case& c : cases) {
        OutputImage output = linearOutput(image);
        output.outputTiff = 0;
        output.colors = c.colors;
        output.outputBps = c.bps;
        const auto path = folder / "image.ppm";
        ASSERT_TRUE(writeTo(path, output));
        const std::vector<uint8_t> bytes = test::readFileBytes(path);
        const std::size_t bytesPerSample = c.bps / 8;
        // The exact size rules out a TIFF header or padding. The first case has 13 header bytes
        // and 72 pixel bytes, 85 in all.
        ASSERT_EQ(bytes.size(), c.header.size() + 4 * 3 * c.colors * bytesPerSample);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + c.header.size()), c.header);
        // The last sample belongs to the bottom right pixel, row 2 and column 3, in its last
        // channel. Finding it in place shows that the order of rows, columns and channels held to
        // the end.
        const std::size_t last = bytes.size() - bytesPerSample;
        const uint16_t expected = image.sample(2, 3, c.colors - 1);
        if (c.bps == 16)
            EXPECT_EQ(bytes[last] << 8 | bytes[last + 1], expected);
        else
            EXPECT_EQ(bytes[last], expected >> 8);
    }
}

TEST(TiffWriter, FailuresAreReported) {
    SyntheticImage image(4, 3);
    OutputImage output = linearOutput(image);
    output.image = nullptr;
    // A valid stream is given so that the missing image is the only reason to refuse.
    output.output = stdout;
    EXPECT_EQ(write_ppm_tiff_new(output), ImageWriteResult::NoImage);

    // This device opens normally but refuses data as if the disk were full, so the error appears
    // only once buffered bytes reach it.
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr)
        GTEST_SKIP() << "/dev/full missing";
    // The record is rebuilt because its image pointer was cleared above.
    output = linearOutput(image);
    output.output = full;
    EXPECT_EQ(write_ppm_tiff_new(output), ImageWriteResult::WriteFailed);
    std::fclose(full);
}

// Blocks are written while the workers pack the next ones: a write failing
// part way through the image (the file stops at the limit, blocks after the
// first written), with one worker or several, is a failure with the system's
// reason.
TEST(TiffWriter, WriteFailingPartWayThroughTheImageIsReported) {
    zentavo::test::TempDir folder;
    SyntheticImage image(1000, 1601); // 9.6 MB of rows, several blocks
    const auto path = folder / "partial.tiff";
    constexpr std::uintmax_t kLimit = 5 << 20;
    for (const int workers : {1, 4}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        chooseWorkerCount(workers);
        int reason = 0;
        {
            test::FileSizeLimit limit(kLimit);
            ASSERT_TRUE(limit.active());
            errno = 0;
            EXPECT_TRUE(writeTo(path, linearOutput(image), ImageWriteResult::WriteFailed));
            reason = errno;
        }
        chooseWorkerCount(0);
        EXPECT_EQ(reason, EFBIG);
        EXPECT_EQ(std::filesystem::file_size(path), kLimit);
    }
}

TEST(TiffWriter, OutsideReadersAcceptTheFile) {
    setenv("TZ", "UTC", 1);
    tzset();
    zentavo::test::TempDir folder;
    SyntheticImage image(40, 30);
    const std::vector<uint8_t> icc = srgbProfile();
    struct Case {
        const char* name;
        bool withIcc, withGps;
    };
    const Case cases[] = {
        {"plain.tiff", false, false}, {"gps.tiff", false, true}, {"both.tiff", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputImage output = linearOutput(image);
        if (c.withIcc)
            output.iccProfile = icc;
        if (c.withGps)
            output.gps = someGps();
        const auto path = folder / c.name;
        ASSERT_TRUE(writeTo(path, output));

        if (!test::haveProgram("tiffinfo"))
            GTEST_SKIP() << "tiffinfo missing (Debian package libtiff-tools)";
        test::CommandResult info = test::runCommand("tiffinfo " + test::quoted(path));
        EXPECT_EQ(info.status, 0) << info.output;
        EXPECT_EQ(info.output.find("Error"), std::string::npos) << info.output;
        EXPECT_EQ(info.output.find("Warning"), std::string::npos) << info.output;

        if (!test::haveProgram("exiftool"))
            GTEST_SKIP() << "exiftool missing (Debian package libimage-exiftool-perl)";
        // Only what the raw file cannot give: how the position was found.
        test::CommandResult check = test::runCommand("exiftool -s3 -validate -warning -error -a " +
                                                     test::quoted(path));
        EXPECT_EQ(check.output,
                  c.withGps ? "1 Warning\nMissing required TIFF GPS tag 0x001b GPSProcessingMethod\n"
                            : "OK\n");
        test::CommandResult tags = test::runCommand(
            "exiftool -n -s -s -s -ISO -ExposureTime -FNumber -FocalLength -GPSLatitudeRef "
            "-GPSDateStamp -XMP-crs:Sharpness -DateTimeOriginal -ColorSpace " +
            test::quoted(path));
        const std::string time = "2022:04:15 05:20:00\n"; // the capture time in UTC
        EXPECT_EQ(tags.output, (c.withGps ? "400\n0.01\n8\n50\nN\n2022:03:04\n25\n"
                                          : "400\n0.01\n8\n50\n25\n") +
                                   time + "1\n");
        if (test::haveProgram("exiv2")) {
            test::CommandResult exiv2 = test::runCommand(
                "exiv2 -Pkv -K Exif.Photo.DateTimeOriginal -K Exif.Image.XMLPacket " +
                test::quoted(path) + " 2>&1");
            EXPECT_EQ(exiv2.output.find("Warning"), std::string::npos) << exiv2.output;
            EXPECT_EQ(exiv2.output.find("Error"), std::string::npos) << exiv2.output;
            EXPECT_NE(exiv2.output.find(" " + time), std::string::npos) << exiv2.output;
        }
    }
}

} // namespace
} // namespace zentavo::converter
