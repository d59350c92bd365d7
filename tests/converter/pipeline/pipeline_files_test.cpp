/*
 * Runs raw samples, damaged copies and synthetic DNGs through the converter and checks sizes,
 * messages, thumbnail files and the identification record. decodeFile drives a FilePipeline
 * directly, while extractThumbnail and zentavoConverterIdentify go through the plug-in's entry
 * points. The settings, the output base and the last identification live outside the pipeline, so
 * tests can read them after it is gone, and some depend on what an earlier call left there.
 * Samples are copied into temporary folders, because a thumbnail may be written beside its raw
 * file.
 */
#include "converter/pipeline/converter.h"
#include "converter/pipeline/converter_state.h"
#include "converter/pipeline/file_pipeline.h"
#include "mkraw/mkraw.h"
#include "support/test_support.h"

#include <fstream>
#include <gtest/gtest.h>
#include <libraw/libraw.h>
#include <string>
#include <vector>

using namespace zentavo::converter;
namespace fs = std::filesystem;

namespace {

struct Decoded {
    bool identified = false;
    bool decoded = false;
    std::string messages;
    int width = 0, height = 0;
};

// The file through identification and decoding, as a conversion runs it.
Decoded decodeFile(const fs::path& path) {
    // Settings are global, so each run starts from the defaults whatever the test before it set.
    options = ProcessingOptions{};
    options.use_camera_wb = 1;
    Decoded result;
    ::testing::internal::CaptureStderr();
    {
        // The inner block ends the pipeline before the captured text is fetched, so anything its
        // clean-up reports is included. The image size has to be copied out while the pipeline
        // still exists.
        FilePipeline file(path.c_str(), CallOptions{});
        result.identified = file.identify();
        // decode runs only after identify has succeeded, so a file that is not identified also
        // counts as not decoded.
        result.decoded = result.identified && file.decode();
        result.width = file.image().width;
        result.height = file.image().height;
    }
    result.messages = ::testing::internal::GetCapturedStderr();
    return result;
}

// Runs the thumbnail-only pass through the plug-in's entry point.
bool extractThumbnail(const fs::path& raw, const fs::path& folder, std::string* messages) {
    char text[] = "zentavo -e ";
    ::testing::internal::CaptureStderr();
    // A nonzero result means success here. The folder goes in front of the file name unchanged, so
    // callers pass it with a closing slash.
    const bool ok = zentavoConverter(text, raw.c_str(), folder.c_str(), 0, 0, 0, 1) != 0;
    *messages = ::testing::internal::GetCapturedStderr();
    return ok;
}

const char* const kGoodFiles[] = {
    "canon_eos_6d_lossy_linear.dng",         "canon_eos_d30.crw",
    "kodak_c330_yrgb_headerless.raw",        "synthetic_emubayer_rggb_1024.dng",
    "synthetic_lossy_dng_256x168.dng",       "synthetic_oiio_bad_exif_type_32x32.dng",
    "synthetic_oiio_bayer_bggr_256x172.dng", "synthetic_oiio_valid_32x32.dng",
};

const char* const kBadFiles[] = {
    "ftyp_only_25bytes.cr3",
    "header128_fujifilm_gfx50r.raf",
    "jpeg_named_nikon_d70s.nef",
    "magic_only_38bytes.dng",
    "pruned_apple_iphone12pro_gps.dng",
    "pruned_canon_eos_r6.cr3",
    "stripped_canon_350d.cr2",
    "stripped_canon_350d_converted.dng",
    "stripped_canon_eos_m50.cr3",
    "stripped_canon_powershot_s40.crw",
    "stripped_fujifilm_s5pro_superccd.raf",
    "stripped_nikon_d70.nef",
    "synthetic_truncated_32x32.dng",
    "truncated_canon_eos_r.cr3",
    "truncated_canon_powershot_s90.cr2",
    "truncated_canon_sd450_chdk.dng",
    "truncated_fujifilm_x-t1_xtrans_meta.raf",
    "truncated_leica_m10.dng",
    "truncated_nikon_d1.nef",
    "truncated_pentax_k3ii_lens_gps.pef",
    "truncated_sony_a330.arw",
    "truncated_sony_zv-e10.arw",
    "unsupported_gopro_hero6_vc5.gpr",
};

// Two fixtures of the same shape, so that each list of files gets its own test body and a name
// added to a list becomes a test of its own.
class SampleFile : public ::testing::TestWithParam<const char*> {};
class BadFile : public ::testing::TestWithParam<const char*> {};

// Where the lossy DNG keeps its opcode list, as LibRaw finds it.
long long opcodeListOffset(const fs::path& file) {
    LibRaw reader;
    // Opening parses the file's metadata without unpacking the picture, which is enough for LibRaw
    // to record the offset. A file that does not open gives -1, so the offset must be checked to
    // be positive before anything is written there.
    if (reader.open_file(file.c_str()) != LIBRAW_SUCCESS)
        return -1;
    return reader.get_internal_data_pointer()->unpacker_data.meta_offset;
}

// A copy of `source` whose opcode list claims `count` entries.
fs::path withOpcodeCount(const fs::path& source, long long offset, uint32_t count,
                         const fs::path& copy) {
    std::string bytes = zentavo::test::readWholeFile(source);
    for (int i = 0; i < 4; ++i)
        bytes[size_t(offset) + i] = char(count >> (24 - 8 * i));
    // The temporary stream closes at the end of this statement, so the copy is complete when its
    // path is returned.
    std::ofstream(copy, std::ios::binary) << bytes;
    return copy;
}

class BayerQualitySetting : public ::testing::Test {
  protected:
    // The destructor runs after a failed assertion too, so later tests do not inherit the
    // algorithm the last pass selected.
    ~BayerQualitySetting() override { zentavo_BayerQuality = 1; }
};

} // namespace

TEST_P(SampleFile, Decodes) {
    ZENTAVO_TESTDATA_FILE(sample, fs::path("raw") / GetParam());
    zentavo::test::TempDir dir;
    const Decoded result = decodeFile(zentavo::test::copyInto(sample, dir.path()));
    EXPECT_TRUE(result.decoded) << result.messages;
    EXPECT_GT(result.width, 0);
    EXPECT_GT(result.height, 0);
}

INSTANTIATE_TEST_SUITE_P(Raw, SampleFile, ::testing::ValuesIn(kGoodFiles));

// None of them may crash or hang; each fails with a message.
TEST_P(BadFile, FailsWithAMessage) {
    ZENTAVO_TESTDATA_FILE(sample, fs::path("raw/bad") / GetParam());
    zentavo::test::TempDir dir;
    const Decoded result = decodeFile(zentavo::test::copyInto(sample, dir.path()));
    // Either step may refuse the file, so the test does not ask whether it was identified.
    EXPECT_FALSE(result.decoded);
    EXPECT_FALSE(result.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Raw, BadFile, ::testing::ValuesIn(kBadFiles));

TEST(ConverterFailures, MissingFileReportsTheSystemError) {
    const Decoded result = decodeFile("/nonexistent/zentavo/IMG_1.CR2");
    EXPECT_FALSE(result.identified);
    EXPECT_EQ(result.messages, "/nonexistent/zentavo/IMG_1.CR2: No such file or directory\n");
}

TEST(ConverterFailures, NotARawFile) {
    zentavo::test::TempDir dir;
    const fs::path text = dir / "notes.txt";
    std::FILE* file = std::fopen(text.c_str(), "w");
    std::fputs("plain text, no picture in here", file);
    std::fclose(file);
    const Decoded result = decodeFile(text);
    EXPECT_FALSE(result.identified);
    // The file opens, so the refusal comes from identification and has its own wording, without a
    // system error.
    EXPECT_EQ(result.messages, "Cannot decode file " + text.string() + "\n");
}

TEST(Thumbnail, ExtractedIntoTheGivenFolderAsStored) {
    ZENTAVO_TESTDATA_FILE(sample, "raw/canon_eos_d30.crw");
    zentavo::test::TempDir raw, out;
    const fs::path copy = zentavo::test::copyInto(sample, raw.path());
    std::string messages;
    ASSERT_TRUE(extractThumbnail(copy, out.path().string() + "/", &messages)) << messages;

    const fs::path thumb = out / "canon_eos_d30.thumb.jpg";
    ASSERT_TRUE(fs::exists(thumb));
    // LibRaw reads the same copy on its own and gives the stored bytes to compare with. They are
    // taken by length, since JPEG data can contain zeros; ff d8 is the marker a JPEG starts with.
    LibRaw libraw;
    ASSERT_EQ(libraw.open_file(copy.c_str()), LIBRAW_SUCCESS);
    ASSERT_EQ(libraw.unpack_thumb(), LIBRAW_SUCCESS);
    const std::string expected(libraw.imgdata.thumbnail.thumb, libraw.imgdata.thumbnail.tlength);
    EXPECT_EQ(zentavo::test::readWholeFile(thumb), expected);
    EXPECT_EQ(expected.substr(0, 2), "\xff\xd8");
    EXPECT_EQ(fs::directory_iterator(raw.path())->path(), copy) << "nothing beside the raw file";
}

TEST(Thumbnail, IdentifyWritesUnderThePreviousOutputBase) {
    ZENTAVO_TESTDATA_FILE(first, "raw/canon_eos_d30.crw");
    ZENTAVO_TESTDATA_FILE(second, "raw/bad/truncated_pentax_k3ii_lens_gps.pef");
    zentavo::test::TempDir raw, out;
    std::string messages;
    ASSERT_TRUE(extractThumbnail(zentavo::test::copyInto(first, raw.path()),
                                 out.path().string() + "/", &messages));
    ::testing::internal::CaptureStderr();
    // Identifying sets no output base of its own and still writes a thumbnail. The result 1 says
    // that the file was recognised as raw, although it is one of those that fail to decode.
    EXPECT_EQ(zentavoConverterIdentify(zentavo::test::copyInto(second, raw.path()).c_str()), 1);
    ::testing::internal::GetCapturedStderr();
    // The base still names the first file: its thumbnail name is reused.
    const std::string thumb = zentavo::test::readWholeFile(out / "canon_eos_d30.thumb.jpg");
    EXPECT_EQ(thumb.size(), 6540u) << "the Pentax thumbnail replaced the Canon one";
    char make[64], model[64];
    zentavoConverterGetCamera(make, model);
    EXPECT_STREQ(make, "Pentax");
    EXPECT_STREQ(model, "K-3 II");
}

TEST(Thumbnail, BesideTheRawFileWhenNoBaseWasSet) {
    ZENTAVO_TESTDATA_FILE(sample, "raw/bad/truncated_nikon_d1.nef");
    zentavo::test::TempDir raw;
    // Earlier tests leave a base behind; without clearing it the thumbnail would go under that
    // name instead of beside the raw file.
    zentavo_outputPath[0] = '\0';
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(zentavoConverterIdentify(zentavo::test::copyInto(sample, raw.path()).c_str()), 1);
    ::testing::internal::GetCapturedStderr();
    // Stored as pixels: written as a binary pixmap.
    const std::string thumb = zentavo::test::readWholeFile(raw / "truncated_nikon_d1.thumb.ppm");
    EXPECT_EQ(thumb.substr(0, 15), "P6\n160 120\n255\n");
    // The header takes 15 bytes and the pixels one byte per channel: 15 + 160 * 120 * 3 = 57615.
    EXPECT_EQ(thumb.size(), 15u + 160 * 120 * 3);
}

TEST(Thumbnail, MissingThumbnailWritesNothing) {
    ZENTAVO_TESTDATA_FILE(sample, "raw/synthetic_emubayer_rggb_1024.dng");
    zentavo::test::TempDir raw, out;
    const fs::path copy = zentavo::test::copyInto(sample, raw.path());
    std::string messages;
    // The two entry points answer different questions: extraction fails for want of a thumbnail,
    // while identification succeeds with the same file.
    EXPECT_FALSE(extractThumbnail(copy, out.path().string() + "/", &messages));
    EXPECT_EQ(messages, copy.string() + " has no thumbnail.\n");
    EXPECT_TRUE(fs::is_empty(out.path()));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(zentavoConverterIdentify(copy.c_str()), 1) << "still a raw file";
    ::testing::internal::GetCapturedStderr();
}

TEST(Thumbnail, IdentifyOfANonRawFileIsZero) {
    ZENTAVO_TESTDATA_FILE(sample, "raw/bad/jpeg_named_nikon_d70s.nef");
    zentavo::test::TempDir raw;
    ::testing::internal::CaptureStderr();
    // The extension does not decide: a JPEG named .nef gets 0, just like a path that cannot be
    // opened.
    EXPECT_EQ(zentavoConverterIdentify(zentavo::test::copyInto(sample, raw.path()).c_str()), 0);
    EXPECT_EQ(zentavoConverterIdentify("/nonexistent/zentavo.raw"), 0);
    ::testing::internal::GetCapturedStderr();
}

TEST(Identification, StoredNamesAndLensData) {
    ZENTAVO_TESTDATA_FILE(sample, "raw/bad/stripped_nikon_d70.nef");
    zentavo::test::TempDir raw;
    // The result is not needed, as the names and lens data outlive the pipeline. The lastStored
    // functions give the text found in the file, idata the names as LibRaw normalises them.
    decodeFile(zentavo::test::copyInto(sample, raw.path()));
    EXPECT_STREQ(lastStoredMake(), "NIKON CORPORATION");
    EXPECT_STREQ(lastStoredModel(), "NIKON D70");
    const libraw_data_t& data = lastIdentification();
    EXPECT_STREQ(data.idata.make, "Nikon");
    EXPECT_STREQ(data.idata.model, "D70");
    EXPECT_EQ(data.lens.makernotes.LensID, 0x7f402d5c2c348406ULL);
}

// Reading this file's damaged thumbnail fails, and LibRaw then wipes its own
// record; what identification found must stay readable all the same.
TEST(Identification, SurvivesAThumbnailThatCannotBeRead) {
    ZENTAVO_TESTDATA_FILE(sample, "raw/bad/stripped_nikon_d70.nef");
    zentavo::test::TempDir raw;
    const fs::path copy = zentavo::test::copyInto(sample, raw.path());
    // Identifying also tries to write the thumbnail, and that is what brings on the failing read.
    zentavoConverterIdentify(copy.c_str());
    const libraw_data_t& data = lastIdentification();
    EXPECT_STREQ(data.idata.make, "Nikon");
    EXPECT_EQ(data.lens.makernotes.LensID, 0x7f402d5c2c348406ULL);
    char make[64], model[64];
    zentavoConverterGetCamera(make, model);
    EXPECT_STREQ(model, "D70");
}

TEST(Identification, NormalisedNamesWhereTheFileHasNoTags) {
    ZENTAVO_TESTDATA_FILE(sample, "raw/kodak_c330_yrgb_headerless.raw");
    zentavo::test::TempDir raw;
    decodeFile(zentavo::test::copyInto(sample, raw.path()));
    EXPECT_STREQ(lastStoredMake(), lastIdentification().idata.make);
    EXPECT_STREQ(lastStoredModel(), lastIdentification().idata.model);
    // The two comparisons above would also pass if the names were blank on both sides; this one
    // rules that out.
    EXPECT_STREQ(lastStoredMake(), "Kodak");
}

// Padded up to a plausible size, the damaged Nikon file gets past the size
// check; LibRaw then flags its data as corrupt, which must fail the file.
TEST(ConverterFailures, DataFlaggedCorruptFailsTheFile) {
    ZENTAVO_TESTDATA_FILE(sample, "raw/bad/stripped_nikon_d70.nef");
    zentavo::test::TempDir dir;
    const fs::path copy = zentavo::test::copyInto(sample, dir.path());
    std::FILE* file = std::fopen(copy.c_str(), "ab");
    // Appending leaves the header and the offsets in it as they were; the file just grows by
    // 262144 bytes.
    const std::vector<char> padding(256 * 1024, 0x55);
    std::fwrite(padding.data(), 1, padding.size(), file);
    std::fclose(file);
    const Decoded result = decodeFile(copy);
    EXPECT_TRUE(result.identified);
    EXPECT_FALSE(result.decoded);
    EXPECT_NE(result.messages.find("corrupt"), std::string::npos) << result.messages;
}

// A damaged pattern tag of a 6x6 sensor: LibRaw takes each entry's low two
// bits, so an entry can name a fourth colour the X-Trans interpolation has
// no plane for.
TEST(ConverterFailures, SixBySixPatternNamingAFourthColourFails) {
    zentavo::test::TempDir dir;
    zentavo::mkraw::DngOptions dng;
    dng.pattern = zentavo::mkraw::Pattern::XTrans;
    dng.previewSize = 0;
    const fs::path file = dir / "xtrans.dng";
    zentavo::mkraw::writeDng(file, zentavo::mkraw::makeChart(96, 96), dng);

    std::string bytes = zentavo::test::readWholeFile(file);
    // The rows of the tile joined together give the 36 bytes to look for in the file.
    std::string pattern;
    for (const auto& row : zentavo::mkraw::cfaLayout(dng.pattern).tile)
        pattern.append(row.begin(), row.end());
    const size_t stored = bytes.find(pattern);
    ASSERT_NE(stored, std::string::npos) << "the file stores the 6x6 pattern";
    // Entry 10 lies in row 1, column 4 of the tile, counted from zero. Red, green and blue are 0
    // to 2, so 3 names a fourth colour.
    bytes[stored + 10] = 3;
    std::ofstream(file, std::ios::binary) << bytes;

    const Decoded result = decodeFile(file);
    EXPECT_TRUE(result.identified);
    EXPECT_FALSE(result.decoded);
    EXPECT_EQ(result.messages, file.string() + ": corrupt colour filter pattern\n");
}

TEST(Identification, GpsAndNoThumbnailOfASyntheticCamera) {
    zentavo::test::TempDir raw, out;
    zentavo::mkraw::DngOptions dng;
    dng.previewSize = 0;
    dng.gps = zentavo::mkraw::GpsPosition{34.0596, -84.6817, 300.0};
    dng.exposure.focalLength35mm = 28;
    dng.make = "Zentavo Optics ";
    const fs::path file = raw / "gps.dng";
    zentavo::mkraw::writeDng(file, zentavo::mkraw::makeChart(64, 48), dng);

    std::string messages;
    EXPECT_FALSE(extractThumbnail(file, out.path().string() + "/", &messages));
    EXPECT_EQ(messages, file.string() + " has no thumbnail.\n");
    EXPECT_TRUE(fs::is_empty(out.path()));

    const libraw_data_t& data = lastIdentification();
    // Degrees, minutes and seconds are kept apart: 34.0596 is 34 degrees and about 3.6 minutes, so
    // a decimal value here would miss the tolerance. The minus sign of the longitude becomes the
    // reference 'W'.
    EXPECT_NEAR(data.other.parsed_gps.latitude[0], 34, 0.01);
    EXPECT_EQ(data.other.parsed_gps.longref, 'W');
    EXPECT_EQ(data.lens.FocalLengthIn35mmFormat, 28);
    EXPECT_STREQ(lastStoredMake(), "Zentavo Optics ") << "as stored, blank included";
}

// Mutated copies of good files that found faults: each is converted or
// refused with a message, and neither hangs nor runs into undefined
// behaviour (the sanitizer build stops at the first).

// A damaged pattern of two blues, one red and one green: interpolated as if
// it were a Bayer pattern, the colours run to the ends of the CIELab range,
// whose distances AHD squares.
TEST_F(BayerQualitySetting, PatternMutantThroughEveryBayerAlgorithm) {
    ZENTAVO_TESTDATA_FILE(sample, "raw/bad/mutant_emubayer_pattern_ahd_overflow.dng");
    zentavo::test::TempDir dir;
    const fs::path file = zentavo::test::copyInto(sample, dir.path());
    for (const int quality : {0, 1, 2, 3}) {
        zentavo_BayerQuality = quality;
        const Decoded result = decodeFile(file);
        EXPECT_TRUE(result.decoded) << "Bayer quality " << quality << ": " << result.messages;
        EXPECT_EQ(result.width, 1024) << quality;
        EXPECT_EQ(result.height, 1024) << quality;
    }
}

// The 6D's opcode list offset damaged: LibRaw would read a count of about a
// billion entries and walk them for ever. Each entry takes 16 bytes, so the
// rest of the file bounds the count.
TEST(OpcodeListMutant, RefusedBeforeUnpacking) {
    ZENTAVO_TESTDATA_FILE(mutant, "raw/bad/mutant_canon_eos_6d_opcode_count_hang.dng");
    zentavo::test::TempDir dir;
    const fs::path file = zentavo::test::copyInto(mutant, dir.path());
    const Decoded result = decodeFile(file);
    EXPECT_FALSE(result.decoded);
    // At 16 bytes each, 280865 bytes hold at most 17554 entries, far below the count claimed.
    EXPECT_EQ(result.messages,
              file.string() + ": corrupt DNG opcode list (1065092207 entries in 280865 bytes)\n");
}

TEST(OpcodeListMutant, CountsUpToWhatTheFileHoldsAreLeftToLibRaw) {
    ZENTAVO_TESTDATA_FILE(sound, "raw/canon_eos_6d_lossy_linear.dng");
    zentavo::test::TempDir dir;
    const fs::path original = zentavo::test::copyInto(sound, dir.path());
    const long long offset = opcodeListOffset(original);
    ASSERT_GT(offset, 0);
    // The 4 bytes are the count itself, and the division rounds down: 100 bytes after it would
    // hold 6 entries, as a seventh would need 112.
    const long long fits = (long long)(fs::file_size(original) - offset - 4) / 16;

    // The untouched copy has to decode first, or a failure below could not be put down to the
    // changed count.
    const Decoded plain = decodeFile(original);
    EXPECT_TRUE(plain.decoded) << plain.messages;
    const Decoded full =
        decodeFile(withOpcodeCount(original, offset, uint32_t(fits), dir / "a.dng"));
    EXPECT_TRUE(full.decoded) << full.messages;
    const Decoded over =
        decodeFile(withOpcodeCount(original, offset, uint32_t(fits + 1), dir / "b.dng"));
    EXPECT_FALSE(over.decoded);
    // Only the wording is checked, because the numbers in the message depend on the sample's size.
    EXPECT_NE(over.messages.find("corrupt DNG opcode list"), std::string::npos) << over.messages;
}
