/*
 * Feeds pixel strips through the `deliverRows` callback of a `FormatRecord` into a
 * `DocumentBuilder`, then checks what was kept, what was refused and which TIFFs came out. The
 * builder is attached to the record first, and the callback then gets the record's address with
 * each strip. Finished builders go to `writeTiff16` directly, or to a `DocumentWriter` that picks
 * the file names.
 */
#include "documents.h"
#include "sdk/result_codes.h"
#include "support/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <vector>

namespace {

using namespace zentavo::host;

// Returns the record by value, so a test passes the address of its own copy to `deliverRows`. The
// builder stays with the caller and has to outlive the calls made through the record.
FormatRecord recordFor(DocumentBuilder& builder, int32_t width, int32_t height, int16_t planes,
                       int16_t depth) {
    FormatRecord record{};
    builder.attach(record);
    record.image.width = width;
    record.image.height = height;
    record.image.planes = planes;
    record.image.depth = depth;
    return record;
}

TEST(Documents, StripsOutsideTheImageOrOfAnUnknownShapeAreRefused) {
    DocumentBuilder builder;
    FormatRecord record = recordFor(builder, 4, 3, 3, 16);
    std::vector<uint16_t> rows(4 * 3 * 3, 7);
    const int32_t rowBytes = 4 * 3 * 2;
    // Two rows from row 2 would end at row 3, but a height of 3 allows only rows 0 to 2.
    EXPECT_EQ(record.image.deliverRows(&record, 2, 2, rows.data(), rowBytes), kSPBadParameterError);
    EXPECT_EQ(record.image.deliverRows(&record, -1, 1, rows.data(), rowBytes),
              kSPBadParameterError);
    // A row needs 4 * 3 * 2 = 24 bytes, so 22 is one sample short.
    EXPECT_EQ(record.image.deliverRows(&record, 0, 1, rows.data(), rowBytes - 2),
              kSPBadParameterError);
    EXPECT_EQ(record.image.deliverRows(&record, 0, 1, nullptr, rowBytes), kSPBadParameterError);
    EXPECT_EQ(builder.rowsDelivered(), 0);

    // The stride of 24 bytes is enough for each of these shapes, which leaves the plane count or
    // the depth as the ground for refusal.
    for (const auto& [planes, depth] : {std::pair<int16_t, int16_t>{2, 16}, {3, 12}, {0, 8}}) {
        DocumentBuilder other;
        FormatRecord bad = recordFor(other, 4, 3, planes, depth);
        EXPECT_EQ(bad.image.deliverRows(&bad, 0, 1, rows.data(), rowBytes), kSPBadParameterError);
    }
    DocumentBuilder huge;
    // This shape means 2^42 samples, or 8 TiB. The refusal must come before any row is read,
    // because `rows` holds just 72 bytes.
    FormatRecord tooLarge = recordFor(huge, 1 << 20, 1 << 20, 4, 16);
    EXPECT_EQ(tooLarge.image.deliverRows(&tooLarge, 0, 1, rows.data(), rowBytes),
              kSPBadParameterError);
}

TEST(Documents, RowsCountOnceAndEightBitSamplesAreWidened) {
    DocumentBuilder builder;
    FormatRecord record = recordFor(builder, 2, 2, 1, 8);
    const uint8_t rows[] = {0, 255, 99, 1, 2, 99}; // rowBytes 3: padding is skipped
    ASSERT_EQ(record.image.deliverRows(&record, 0, 1, rows, 3), kSPNoError);
    // Row 0 arrives a second time here together with row 1, and the count must still end at 2, not
    // 3.
    ASSERT_EQ(record.image.deliverRows(&record, 0, 2, rows, 3), kSPNoError);
    EXPECT_TRUE(builder.complete());
    EXPECT_EQ(builder.rowsDelivered(), 2);
    // Widening multiplies by 257, so 255 becomes 65535 and full white stays full white; 1 and 2
    // become 257 and 514.
    EXPECT_EQ(builder.samples(), (std::vector<uint16_t>{0, 65535, 257, 514}));
}

TEST(Documents, GreyAndAlphaImagesBecomeReadableTiffs) {
    zentavo::test::TempDir dir;
    for (const int16_t planes : {int16_t(1), int16_t(4)}) {
        DocumentBuilder builder;
        FormatRecord record = recordFor(builder, 3, 2, planes, 16);
        std::vector<uint16_t> pixels(size_t(3 * 2 * planes));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint16_t(i * 1000);
        ASSERT_EQ(record.image.deliverRows(&record, 0, 2, pixels.data(), 3 * planes * 2),
                  kSPNoError);
        const auto path = dir / ("image" + std::to_string(planes) + ".tif");
        ASSERT_TRUE(writeTiff16(path.string(), builder, "image"));

        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        uint16_t samples = 0, photometric = 0;
        TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        EXPECT_EQ(samples, planes);
        EXPECT_EQ(photometric, planes == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        std::vector<uint16_t> row(size_t(3 * planes));
        // Scanline 1 is the second and last row, so its samples start at 3 * planes in `pixels`.
        ASSERT_EQ(TIFFReadScanline(tiff, row.data(), 1, 0), 1);
        EXPECT_EQ(row, std::vector<uint16_t>(pixels.begin() + 3 * planes, pixels.end()));
        TIFFClose(tiff);
    }
}

TEST(Documents, NamesInTheOutputFolderDoNotCollide) {
    zentavo::test::TempDir dir;
    DocumentWriter writer((dir / "out").string());
    DocumentBuilder builder;
    FormatRecord record = recordFor(builder, 1, 1, 3, 16);
    const uint16_t pixel[3] = {1, 2, 3};
    ASSERT_EQ(record.image.deliverRows(&record, 0, 1, pixel, 6), kSPNoError);
    // `add` reports each document on stdout. The checks up to `GetCapturedStdout` are EXPECTs, so
    // a failure can't return early and leave the capture running.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(writer.add(builder, "IMG.dng", false));
    EXPECT_TRUE(writer.add(builder, "IMG.tiff", true));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::filesystem::exists(dir / "out/IMG.tif"));
    EXPECT_TRUE(std::filesystem::exists(dir / "out/IMG-2.tif"));
    // The report keeps the name as it was passed in, although the file on disk became IMG-2.tif.
    EXPECT_NE(out.find("name=\"IMG.tiff\" size=1x1 depth=16 planes=3 smart=yes"),
              std::string::npos);
    EXPECT_EQ(writer.count(), 2);
}

} // namespace
