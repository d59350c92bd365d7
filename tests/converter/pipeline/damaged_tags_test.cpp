// Files whose damaged tags would crash or hang LibRaw itself: the converter must
// refuse them with a message before LibRaw reaches the faulty code, and
// still read the same files when the tags are sound. The damage is made by
// the bad-input sweep's recipes, so that a finding and its test name the
// same mutation.
#include "bad-input-sweep/mutations.h"
#include "converter/pipeline/converter.h"
#include "converter/pipeline/converter_state.h"
#include "converter/pipeline/file_pipeline.h"
#include "mkraw/mkraw.h"
#include "support/test_support.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zentavo::converter;
namespace fs = std::filesystem;

namespace {

// `source` copied into `folder` with each recipe applied in turn.
fs::path damagedCopy(const fs::path& source, const fs::path& folder,
                     const std::vector<std::string>& recipes) {
    const std::string bytes = zentavo::test::readWholeFile(source);
    zentavo::sweep::Bytes file(bytes.begin(), bytes.end());
    for (const std::string& recipe : recipes)
        file = zentavo::sweep::applyRecipe(file, recipe);
    const fs::path copy = folder / source.filename();
    std::ofstream(copy, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return copy;
}

std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    return files;
}

struct ThumbnailCase {
    const char* name;
    std::vector<std::string> recipes;
    bool refused;
};

// The SD450's thumbnail is 128x96 RGB in one strip of 36864 bytes. With its
// compression set to 0 LibRaw reads it plane by plane, three times the strip's
// byte count into a buffer of three 128x96 planes.
const ThumbnailCase kThumbnailCases[] = {
    {"Sound", {}, false},
    {"PlanesFromAWholeStrip", {"tag:0:0x103:0"}, true},
    {"PlanesFillingTheBuffer", {"tag:0:0x103:0", "tag:0:0x117:12288"}, false},
    {"PlanesOneByteTooLong", {"tag:0:0x103:0", "tag:0:0x117:12289"}, true},
};

class DamagedThumbnail : public ::testing::TestWithParam<ThumbnailCase> {};

} // namespace

TEST_P(DamagedThumbnail, ThroughThePluginsThumbnailEntry) {
    ZENTAVO_TESTDATA_FILE(sample, "raw/bad/truncated_canon_sd450_chdk.dng");
    const ThumbnailCase& test = GetParam();
    zentavo::test::TempDir raw, out;
    const fs::path file = damagedCopy(sample, raw.path(), test.recipes);
    options = ProcessingOptions{};

    char text[] = "zentavo -e ";
    ::testing::internal::CaptureStderr();
    const bool ok =
        zentavoConverter(text, file.c_str(), (out.path().string() + "/").c_str(), 0, 0, 0, 1) != 0;
    const std::string messages = ::testing::internal::GetCapturedStderr();

    const std::vector<fs::path> written = filesIn(out.path());
    if (test.refused) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(messages, file.string() + ": corrupt thumbnail\n");
        EXPECT_TRUE(written.empty());
        return;
    }
    ASSERT_TRUE(ok) << messages;
    ASSERT_EQ(written.size(), 1u);
    const std::string header = "P6\n128 96\n255\n";
    const std::string thumbnail = zentavo::test::readWholeFile(written[0]);
    EXPECT_EQ(thumbnail.substr(0, header.size()), header);
    EXPECT_EQ(thumbnail.size(), header.size() + 128 * 96 * 3);
}

INSTANTIATE_TEST_SUITE_P(Sd450, DamagedThumbnail, ::testing::ValuesIn(kThumbnailCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct PatternCase {
    const char* name;
    const char* recipe; // empty: the file as written
};

// The raw IFD of mkraw's 6x6 file is IFD 1; its repeat size 6x6 damaged in
// value, or skipped by LibRaw for a count far beyond the file.
const PatternCase kPatternCases[] = {
    {"Sound", ""},
    {"RowsZero", "tag:1:0x828d:0"},
    {"RowsHuge", "tag:1:0x828d:0xffff"},
    {"CountBeyondTheFile", "count:1:0x828d:0x40000000"},
};

class DamagedPatternRepeat : public ::testing::TestWithParam<PatternCase> {};

} // namespace

TEST_P(DamagedPatternRepeat, RefusedWhenOpened) {
    const PatternCase& test = GetParam();
    zentavo::test::TempDir made, raw;
    zentavo::mkraw::DngOptions dng;
    dng.pattern = zentavo::mkraw::Pattern::XTrans;
    dng.previewSize = 160;
    const fs::path original = made / "xtrans.dng";
    zentavo::mkraw::writeDng(original, zentavo::mkraw::makeChart(96, 96), dng);
    std::vector<std::string> recipes;
    if (test.recipe[0])
        recipes.push_back(test.recipe);
    const fs::path file = damagedCopy(original, raw.path(), recipes);
    const bool sound = recipes.empty();
    options = ProcessingOptions{};

    ::testing::internal::CaptureStderr();
    bool identified = false, decoded = false;
    {
        FilePipeline pipeline(file.c_str(), CallOptions{});
        identified = pipeline.identify();
        decoded = identified && pipeline.decode();
    }
    const std::string messages = ::testing::internal::GetCapturedStderr();

    if (sound) {
        EXPECT_TRUE(decoded) << messages;
        return;
    }
    EXPECT_FALSE(identified);
    EXPECT_EQ(messages, file.string() + ": corrupt colour filter pattern\nCannot decode file " +
                            file.string() + "\n");
}

INSTANTIATE_TEST_SUITE_P(XTransDng, DamagedPatternRepeat, ::testing::ValuesIn(kPatternCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

void putShort(std::string& file, size_t at, uint16_t value) {
    file[at] = char(value & 0xff);
    file[at + 1] = char(value >> 8);
}

void putLong(std::string& file, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        file[at + i] = char((value >> (8 * i)) & 0xff);
}

void putEntry(std::string& file, size_t at, uint16_t tag, uint16_t type, uint32_t count,
              uint32_t value) {
    putShort(file, at, tag);
    putShort(file, at + 2, type);
    putLong(file, at + 4, count);
    putLong(file, at + 8, value);
}

// A little-endian TIFF whose EXIF maker note starts with `signature`. A
// Kodak P-series block sets where LibRaw takes the image data to start,
// which ends its scan of a table maker note.
std::string makerNoteFile(const char* make, const char* signature, uint32_t imageOffset,
                          size_t size) {
    constexpr size_t kMake = 100, kKodak = 120, kExif = 200, kNote = 240;
    std::string file(size, '\0');
    file.replace(0, 4, "II*\0", 4);
    putLong(file, 4, 8);
    putShort(file, 8, 3);
    putEntry(file, 10, 0x010f, 2, 16, kMake);
    putEntry(file, 22, 0xfd04, 7, 64, kKodak);
    putEntry(file, 34, 0x8769, 4, 1, kExif);
    file.replace(kMake, std::strlen(make), make);
    putLong(file, kKodak + 16, imageOffset);
    putShort(file, kExif, 1);
    putEntry(file, kExif + 2, 0x927c, 7, 16, kNote);
    file.replace(kNote, std::strlen(signature), signature);
    return file;
}

struct MakerNoteCase {
    const char* name;
    const char* make;
    const char* signature;
    uint32_t imageOffset;
    size_t size;
    bool refused;
};

// LibRaw scans a "KC" or "MLY" table up to the image data or 16384 bytes,
// whichever is nearer, and reads no further once the file has ended.
const MakerNoteCase kMakerNoteCases[] = {
    {"MinoltaTableBeyondTheEnd", "Minolta", "MLY", 100000, 300, true},
    {"KonicaTableBeyondTheEnd", "KONICA", "KC", 20000, 300, true},
    {"ImageDataWithinTheFile", "Minolta", "MLY", 280, 300, false},
    {"ScanEndsWithinTheFile", "Minolta", "MLY", 100000, 16384, false},
    {"NikonNotesReadOtherwise", "NIKON", "MLY", 100000, 300, false},
    {"OtherMakerNote", "Minolta", "MLT", 100000, 300, false},
};

class TableMakerNote : public ::testing::TestWithParam<MakerNoteCase> {};

} // namespace

TEST_P(TableMakerNote, RefusedWhenItsScanWouldNeverEnd) {
    const MakerNoteCase& test = GetParam();
    zentavo::test::TempDir raw;
    const fs::path file = raw / "note.tif";
    std::ofstream(file, std::ios::binary)
        << makerNoteFile(test.make, test.signature, test.imageOffset, test.size);
    options = ProcessingOptions{};

    ::testing::internal::CaptureStderr();
    {
        FilePipeline pipeline(file.c_str(), CallOptions{});
        pipeline.identify();
    }
    const std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(messages.find(file.string() + ": corrupt maker note\n") == 0, test.refused)
        << messages;
}

INSTANTIATE_TEST_SUITE_P(Tiff, TableMakerNote, ::testing::ValuesIn(kMakerNoteCases),
                         [](const auto& info) { return std::string(info.param.name); });
