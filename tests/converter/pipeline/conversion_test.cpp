// Whole conversions through the plug-in's entry point, checked with outside
// readers: libtiff reads our TIFF, LibRaw reads our DNG.
#include "converter/pipeline/converter.h"
#include "converter/pipeline/converter_state.h"
#include "support/test_support.h"
#include "support/tiff_image.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <libraw/libraw.h>
#include <string>
#include <thread>
#include <vector>

using namespace zentavo::converter;
namespace fs = std::filesystem;

namespace {

// Runs one conversion and returns whether it succeeded. The text is copied because the entry point
// takes a writable, zero-terminated buffer. Each call replaces `messages`, so after two calls it
// holds only what the second one printed.
bool convert(const std::string& optionText, const fs::path& raw, const std::string& folder,
             bool dng, std::string* messages) {
    std::vector<char> text(optionText.begin(), optionText.end());
    text.push_back('\0');
    ::testing::internal::CaptureStderr();
    const bool ok = zentavoConverter(text.data(), raw.c_str(), folder.c_str(), 0, dng, 0, 1) != 0;
    *messages = ::testing::internal::GetCapturedStderr();
    return ok;
}

using zentavo::test::readTiffImage;

const char* const kSamples[] = {
    "canon_eos_6d_lossy_linear.dng",         "canon_eos_d30.crw",
    "kodak_c330_yrgb_headerless.raw",        "synthetic_emubayer_rggb_1024.dng",
    "synthetic_lossy_dng_256x168.dng",       "synthetic_oiio_bad_exif_type_32x32.dng",
    "synthetic_oiio_bayer_bggr_256x172.dng", "synthetic_oiio_valid_32x32.dng",
};

// Fixture of the TEST_P cases alone, which run as Raw/Conversion. The plain TEST cases below share
// the name but not this class.
class Conversion : public ::testing::TestWithParam<const char*> {};

} // namespace

TEST_P(Conversion, ToTiffAndDngInTheGivenFolder) {
    ZENTAVO_TESTDATA_FILE(sample, fs::path("raw") / GetParam());
    zentavo::test::TempDir raw, out;
    const fs::path copy = zentavo::test::copyInto(sample, raw.path());
    const std::string folder = out.path().string() + "/";
    const std::string stem = copy.stem().string();
    // The options are global and outlast a conversion, so settings left by an earlier test have to
    // be cleared.
    options = ProcessingOptions{};
    std::string messages;

    ASSERT_TRUE(convert("zentavo -w -o 1 -6 -T ", copy, folder, false, &messages)) << messages;
    const auto tiff = readTiffImage(out / (stem + ".tiff"));
    EXPECT_EQ(tiff.samples, 3);
    EXPECT_EQ(tiff.bits, 16);

    // The same option text as before, -T included: the dng argument alone switches the output to a
    // DNG.
    ASSERT_TRUE(convert("zentavo -w -o 1 -6 -T ", copy, folder, true, &messages)) << messages;
    LibRaw reader;
    ASSERT_EQ(reader.open_file((out / (stem + ".dng")).c_str()), LIBRAW_SUCCESS);
    EXPECT_EQ(reader.imgdata.idata.colors, 3);
    // LibRaw reports a filter pattern of 0 when there is no mosaic, so the file holds full-colour
    // pixels and not the sensor's raw pattern.
    EXPECT_EQ(reader.imgdata.idata.filters, 0u) << "linear DNG";
    EXPECT_GT(reader.imgdata.sizes.width, 0);
    // The TIFF and the DNG hold the same image (the DNG unrotated, as stored).
    const bool turned = (reader.imgdata.sizes.flip & 4) != 0;
    // Bit 4 of LibRaw's flip is set for quarter turns, which swap the axes. A DNG stored as
    // 256x172 with such a flip matches a TIFF 172 pixels wide.
    EXPECT_EQ(turned ? reader.imgdata.sizes.height : reader.imgdata.sizes.width, tiff.width);
    EXPECT_TRUE(messages.empty()) << messages;
}

INSTANTIATE_TEST_SUITE_P(Raw, Conversion, ::testing::ValuesIn(kSamples));

TEST(Conversion, EmptyFolderWritesUnderThePreviousBase) {
    ZENTAVO_TESTDATA_FILE(first, "raw/synthetic_oiio_valid_32x32.dng");
    ZENTAVO_TESTDATA_FILE(second, "raw/synthetic_oiio_bayer_bggr_256x172.dng");
    zentavo::test::TempDir raw, out;
    options = ProcessingOptions{};
    std::string messages;
    ASSERT_TRUE(convert("zentavo -w -6 -T ", zentavo::test::copyInto(first, raw.path()),
                        out.path().string() + "/", false, &messages))
        << messages;
    // With an empty folder the converter falls back on the output base kept from the call above,
    // file name included. The widths tell the images apart: 32 for the first, 256 for the second.
    ASSERT_TRUE(convert("zentavo -w -6 -T ", zentavo::test::copyInto(second, raw.path()), "", false,
                        &messages))
        << messages;
    // The second image replaced the first under the first file's name.
    EXPECT_EQ(readTiffImage(out / "synthetic_oiio_valid_32x32.tiff").width, 256u);
    EXPECT_FALSE(fs::exists(raw / "synthetic_oiio_bayer_bggr_256x172.tiff"));
}

TEST(Conversion, BesideTheRawFileWithoutAnyBase) {
    ZENTAVO_TESTDATA_FILE(sample, "raw/synthetic_oiio_valid_32x32.dng");
    zentavo::test::TempDir raw;
    // Empties the output base that an earlier conversion may have left; otherwise the file would
    // be written there and not beside the raw file.
    zentavo_outputPath[0] = '\0';
    std::string messages;
    ASSERT_TRUE(convert("zentavo -w -6 -T ", zentavo::test::copyInto(sample, raw.path()), "", false,
                        &messages))
        << messages;
    EXPECT_EQ(readTiffImage(raw / "synthetic_oiio_valid_32x32.tiff").width, 32u);
}

TEST(Conversion, DngNeverReplacesTheRawFile) {
    ZENTAVO_TESTDATA_FILE(sample, "raw/synthetic_oiio_valid_32x32.dng");
    zentavo::test::TempDir raw;
    zentavo_outputPath[0] = '\0';
    const fs::path copy = zentavo::test::copyInto(sample, raw.path());
    std::string messages;
    // With no folder and no base the output goes beside the raw file, and as both end in .dng its
    // path would be that of the input itself.
    EXPECT_FALSE(convert("zentavo -w -6 -T ", copy, "", true, &messages));
    EXPECT_NE(messages.find("overwrite"), std::string::npos) << messages;
    // The copy must still match the sample byte for byte, which shows that the refusal came before
    // anything was written to it.
    EXPECT_EQ(zentavo::test::readWholeFile(copy), zentavo::test::readWholeFile(sample));
}

TEST(Conversion, OutputThatCannotBeCreatedFails) {
    ZENTAVO_TESTDATA_FILE(sample, "raw/synthetic_oiio_valid_32x32.dng");
    zentavo::test::TempDir raw;
    std::string messages;
    EXPECT_FALSE(convert("zentavo -w -6 -T ", zentavo::test::copyInto(sample, raw.path()),
                         "/nonexistent/zentavo-folder/", false, &messages));
    // The message names the full output path, followed by the system's text for the error. The
    // missing folder is not created.
    EXPECT_EQ(
        messages,
        "/nonexistent/zentavo-folder/synthetic_oiio_valid_32x32.tiff: No such file or directory\n");
}

// A damaged colour matrix gave this file (found by the raw-file fuzzer; its
// corpus entry is the file behind an 8-byte header) no daylight multiplier
// for red and blue: highlight recovery, which divides by them, would stop
// the process. The highlights stay clipped and the conversion goes on.
TEST(Conversion, HighlightRecoveryWithoutAMultiplierKeepsTheHighlights) {
    const std::string entry = zentavo::test::readWholeFile(
        fs::path(ZENTAVO_FUZZ_CORPUS_DIR) / "raw_pipeline/finding_highlight_recovery_without_multiplier");
    // Makes sure that something follows the 8-byte header, which substr(8) cuts off below.
    ASSERT_GT(entry.size(), 8u);
    zentavo::test::TempDir raw, out;
    const fs::path file = raw / "damaged_matrix.lmr";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the converter opens it.
    std::ofstream(file, std::ios::binary) << entry.substr(8);
    for (const char* highlight : {"3", "5", "9"}) {
        std::string messages;
        EXPECT_TRUE(convert(std::string("zentavo -H ") + highlight + " -6 -T ", file,
                            out.path().string() + "/", false, &messages))
            << messages;
        EXPECT_NE(messages.find("highlights not recovered"), std::string::npos) << messages;
        EXPECT_EQ(readTiffImage(out / "damaged_matrix.tiff").width, 48u);
    }
}

// Callers on several threads take turns instead of sharing the state.
TEST(Conversion, ConcurrentCallersAreSerialised) {
    ZENTAVO_TESTDATA_FILE(small, "raw/synthetic_oiio_valid_32x32.dng");
    ZENTAVO_TESTDATA_FILE(large, "raw/synthetic_oiio_bayer_bggr_256x172.dng");
    zentavo::test::TempDir raw, out;
    const fs::path files[2] = {zentavo::test::copyInto(small, raw.path()),
                               zentavo::test::copyInto(large, raw.path())};
    // The threads call the entry point directly instead of through convert(), because GoogleTest
    // allows only one capture of stderr at a time; a single capture spans all of them.
    std::vector<std::thread> callers;
    std::atomic<int> failures{0};
    ::testing::internal::CaptureStderr();
    // `i` is captured by value, since the loop changes it while the threads run. Even callers
    // convert the small file and odd ones the large.
    for (int i = 0; i < 6; ++i)
        callers.emplace_back([&, i] {
            std::string text = "zentavo -w -6 -T ";
            std::vector<char> options(text.begin(), text.end());
            options.push_back('\0');
            // Three callers share each raw file and thus an output name, so each gets its own
            // folder, created first because the converter needs an existing one.
            const std::string folder = (out / std::to_string(i)).string() + "/";
            fs::create_directories(folder);
            if (!zentavoConverter(options.data(), files[i % 2].c_str(), folder.c_str(), 0, 0, 0, 1))
                ++failures;
        });
    for (auto& caller : callers)
        caller.join();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(failures, 0);
    for (int i = 0; i < 6; ++i) {
        const fs::path tiff = out / std::to_string(i) / (files[i % 2].stem().string() + ".tiff");
        // A caller that picked up another's state could write the wrong image or use the wrong
        // folder; the width of 32 or 256 in each folder would show it.
        EXPECT_EQ(readTiffImage(tiff).width, i % 2 ? 256u : 32u) << tiff;
    }
}
