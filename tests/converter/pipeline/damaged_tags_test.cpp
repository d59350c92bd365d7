// Files whose damaged tags would crash LibRaw itself: the converter must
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
