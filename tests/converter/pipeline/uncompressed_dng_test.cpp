// Our loader of uncompressed 16-bit mosaic DNGs leaves what LibRaw's own
// unpack leaves: the same raw frame byte for byte, the same levels and the
// same failure when the data ends early (those files keep LibRaw's loader).
#include "converter/pipeline/converter_state.h"
#include "converter/pipeline/raw_processor.h"
#include "mkraw/mkraw.h"
#include "support/test_support.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace zentavo::converter {
namespace {

namespace fs = std::filesystem;
using mkraw::DngOptions;
using mkraw::Pattern;

struct Unpacked {
    bool ok = false;
    bool ownLoader = false;
    std::vector<ushort> frame; // raw_width x raw_height
    unsigned maximum = 0, black = 0;
    std::array<unsigned, 4> channelBlack{};
};

void keepResult(LibRaw& libraw, bool ok, Unpacked& out) {
    out.ok = ok && libraw.error_count() == 0;
    const libraw_rawdata_t& raw = libraw.imgdata.rawdata;
    if (out.ok && raw.raw_image)
        out.frame.assign(raw.raw_image,
                         raw.raw_image + size_t(raw.sizes.raw_width) * raw.sizes.raw_height);
    out.maximum = raw.color.maximum;
    out.black = raw.color.black;
    std::memcpy(out.channelBlack.data(), raw.color.cblack, sizeof out.channelBlack);
}

Unpacked unpackedByLibRaw(const fs::path& file) {
    auto libraw = std::make_unique<LibRaw>(0);
    const bool ok =
        libraw->open_file(file.c_str()) == LIBRAW_SUCCESS && libraw->unpack() == LIBRAW_SUCCESS;
    Unpacked out;
    keepResult(*libraw, ok, out);
    return out;
}

Unpacked unpackedByConverter(const fs::path& file) {
    options = ProcessingOptions{};
    auto processor = std::make_unique<RawProcessor>();
    testing::internal::CaptureStderr();
    Unpacked out;
    bool ok = processor->identifyFile(file.c_str(), CallOptions{}) == LIBRAW_SUCCESS;
    out.ownLoader = ok && processor->readsUncompressedDngItself();
    ok = ok && processor->unpackRaw(file.c_str());
    testing::internal::GetCapturedStderr();
    keepResult(*processor, ok, out);
    return out;
}

void expectSameAsLibRaw(const fs::path& file, bool ownLoader) {
    SCOPED_TRACE(file.string());
    const Unpacked theirs = unpackedByLibRaw(file);
    const Unpacked ours = unpackedByConverter(file);
    EXPECT_EQ(ours.ownLoader, ownLoader);
    ASSERT_EQ(ours.ok, theirs.ok);
    EXPECT_EQ(ours.maximum, theirs.maximum);
    EXPECT_EQ(ours.black, theirs.black);
    EXPECT_EQ(ours.channelBlack, theirs.channelBlack);
    ASSERT_EQ(ours.frame.size(), theirs.frame.size());
    EXPECT_TRUE(ours.frame == theirs.frame) << "raw frames differ";
}

// A table LibRaw turns into its curve: far from the identity, so that a
// sample mapped wrongly or not at all shows.
std::vector<uint16_t> squaringTable() {
    std::vector<uint16_t> table(16384);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = uint16_t(i * i / 16383 + (i & 7));
    return table;
}

struct MosaicCase {
    const char* name;
    Pattern pattern;
    int width, height;
    bool bigEndian;
    bool linearised;
};

class UncompressedDng : public testing::TestWithParam<MosaicCase> {};

TEST_P(UncompressedDng, RawFrameIsLibRaws) {
    const MosaicCase& c = GetParam();
    test::TempDir dir;
    DngOptions dng;
    dng.pattern = c.pattern;
    dng.bigEndian = c.bigEndian;
    if (c.linearised)
        dng.linearization = squaringTable();
    const fs::path file = dir / "mosaic.dng";
    mkraw::writeDng(file, mkraw::makeChart(c.width, c.height), dng);
    expectSameAsLibRaw(file, true);
}

INSTANTIATE_TEST_SUITE_P(
    Mosaics, UncompressedDng,
    testing::Values(MosaicCase{"rggb", Pattern::Rggb, 64, 48, false, false},
                    MosaicCase{"bggr_odd", Pattern::Bggr, 37, 23, false, false},
                    MosaicCase{"grbg_odd_big_endian", Pattern::Grbg, 101, 67, true, false},
                    MosaicCase{"gbrg_linearised", Pattern::Gbrg, 640, 481, false, true},
                    MosaicCase{"rggb_big_endian_linearised", Pattern::Rggb, 1023, 769, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// LibRaw's cancel flag, which the watchdog sets when a conversion is
// stopped, ends our loader as it ends LibRaw's; the next file loads.
TEST(UncompressedDngStop, CancelFlagEndsTheLoad) {
    test::TempDir dir;
    const fs::path file = dir / "mosaic.dng";
    mkraw::writeDng(file, mkraw::makeChart(64, 48), DngOptions{});
    options = ProcessingOptions{};
    auto processor = std::make_unique<RawProcessor>();
    testing::internal::CaptureStderr();
    ASSERT_EQ(processor->identifyFile(file.c_str(), CallOptions{}), LIBRAW_SUCCESS);
    ASSERT_TRUE(processor->readsUncompressedDngItself());
    processor->setCancelFlag();
    EXPECT_FALSE(processor->unpackRaw(file.c_str()));
    ASSERT_EQ(processor->identifyFile(file.c_str(), CallOptions{}), LIBRAW_SUCCESS);
    EXPECT_TRUE(processor->unpackRaw(file.c_str()));
    testing::internal::GetCapturedStderr();
}

// A processor that has identified `file` and will read it with our loader;
// null when it would not.
std::unique_ptr<RawProcessor> identifiedForOurLoader(const fs::path& file) {
    options = ProcessingOptions{};
    auto processor = std::make_unique<RawProcessor>();
    testing::internal::CaptureStderr();
    const bool ours = processor->identifyFile(file.c_str(), CallOptions{}) == LIBRAW_SUCCESS &&
                      processor->readsUncompressedDngItself();
    testing::internal::GetCapturedStderr();
    return ours ? std::move(processor) : nullptr;
}

Unpacked unpackedQuietly(RawProcessor& processor, const fs::path& file) {
    testing::internal::CaptureStderr();
    Unpacked out;
    keepResult(processor, processor.unpackRaw(file.c_str()), out);
    testing::internal::GetCapturedStderr();
    return out;
}

// The file identified is the file unpacked: a path replaced by another
// picture between the two still gives the first picture's frame, and a file
// cut short in place fails as LibRaw's own loader does.
TEST(UncompressedDngFile, UnpacksTheFileThatWasIdentified) {
    test::TempDir dir;
    const fs::path file = dir / "mosaic.dng";
    const fs::path other = dir / "other.dng";
    const fs::path original = dir / "original.dng";
    mkraw::writeDng(file, mkraw::makeChart(640, 480), DngOptions{});
    DngOptions bggr;
    bggr.pattern = Pattern::Bggr;
    mkraw::writeDng(other, mkraw::makeChart(640, 480), bggr);
    fs::copy_file(file, original);
    const Unpacked expected = unpackedByLibRaw(original);
    ASSERT_TRUE(expected.ok);
    ASSERT_NE(expected.frame, unpackedByLibRaw(other).frame);

    const std::unique_ptr<RawProcessor> processor = identifiedForOurLoader(file);
    ASSERT_TRUE(processor);
    fs::rename(other, file);
    const Unpacked ours = unpackedQuietly(*processor, file);
    ASSERT_TRUE(ours.ok);
    EXPECT_TRUE(ours.frame == expected.frame) << "the replacing file was read";
}

TEST(UncompressedDngFile, AFileCutShortAfterIdentificationFails) {
    test::TempDir dir;
    const fs::path file = dir / "mosaic.dng";
    mkraw::writeDng(file, mkraw::makeChart(640, 480), DngOptions{});
    const std::unique_ptr<RawProcessor> processor = identifiedForOurLoader(file);
    ASSERT_TRUE(processor);
    fs::resize_file(file, fs::file_size(file) / 2);
    EXPECT_FALSE(unpackedQuietly(*processor, file).ok);
}

// Where the data ends against the end of the file: complete to the last
// byte (ours), or short (LibRaw's loader, whose failure stands).
struct EndCase {
    const char* name;
    long long missingBytes;
    bool ownLoader;
};

class DataEnd : public testing::TestWithParam<EndCase> {};

// Points the only strip of a little-endian DNG without preview (raw data in
// the first directory) at `offset`.
void moveStrip(const fs::path& file, uint32_t offset) {
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    auto readAt = [&](std::streamoff at, auto& value) {
        stream.seekg(at);
        stream.read(reinterpret_cast<char*>(&value), sizeof value);
    };
    uint32_t directory = 0;
    uint16_t entries = 0;
    readAt(4, directory);
    readAt(directory, entries);
    for (uint16_t i = 0; i < entries; ++i) {
        const std::streamoff entry = directory + 2 + 12 * std::streamoff(i);
        uint16_t tag = 0;
        readAt(entry, tag);
        if (tag == 273) { // StripOffsets
            stream.seekp(entry + 8);
            stream.write(reinterpret_cast<const char*>(&offset), sizeof offset);
            ASSERT_TRUE(stream.good());
            return;
        }
    }
    FAIL() << "no strip offsets in " << file;
}

TEST_P(DataEnd, ShortDataFailsAsInLibRaw) {
    test::TempDir dir;
    DngOptions dng;
    dng.previewSize = 0;
    const int width = 96, height = 64;
    const fs::path file = dir / "moved.dng";
    mkraw::writeDng(file, mkraw::makeChart(width, height), dng);
    const long long dataBytes = 2LL * width * height;
    moveStrip(file, uint32_t(fs::file_size(file) - dataBytes + GetParam().missingBytes));
    expectSameAsLibRaw(file, GetParam().ownLoader);
}

INSTANTIATE_TEST_SUITE_P(Ends, DataEnd,
                         testing::Values(EndCase{"ends_with_file", 0, true},
                                         EndCase{"one_byte_short", 1, false},
                                         EndCase{"half_missing", 2 * 96 * 32, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The DNGs of the test data, good and damaged: the uncompressed ones come
// from our loader, the rest from LibRaw's, all as LibRaw leaves them. (Not
// the stripped 350D DNG: LibRaw's own decoder leaves memory it never
// wrote in its frame.)
struct SampleCase {
    const char* file;
    bool ownLoader;
};

class SampleDng : public testing::TestWithParam<SampleCase> {};

TEST_P(SampleDng, RawFrameIsLibRaws) {
    ZENTAVO_TESTDATA_FILE(file, fs::path("raw") / GetParam().file);
    expectSameAsLibRaw(file, GetParam().ownLoader);
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleDng,
                         testing::Values(SampleCase{"synthetic_emubayer_rggb_1024.dng", true},
                                         SampleCase{"synthetic_oiio_bayer_bggr_256x172.dng", true},
                                         SampleCase{"synthetic_oiio_valid_32x32.dng", true},
                                         SampleCase{"synthetic_oiio_bad_exif_type_32x32.dng", true},
                                         SampleCase{"synthetic_lossy_dng_256x168.dng", false},
                                         SampleCase{"canon_eos_6d_lossy_linear.dng", false},
                                         SampleCase{"bad/synthetic_truncated_32x32.dng", false},
                                         SampleCase{"bad/truncated_canon_sd450_chdk.dng", false},
                                         SampleCase{"bad/pruned_apple_iphone12pro_gps.dng", false}),
                         [](const auto& info) {
                             std::string name = fs::path(info.param.file).stem().string();
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

} // namespace
} // namespace zentavo::converter
