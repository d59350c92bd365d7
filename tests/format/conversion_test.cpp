// The conversion chain on real raw files: routes, output folders, reuse of
// earlier conversions, option strings and the cache clean-up.
#include "format/cache.h"
#include "format/conversion.h"
#include "format/messages.h"
#include "format/settings.h"
#include "mkraw/mkraw.h"
#include "sdk/plugin_sdk.h"
#include "shared/host_identity.h"
#include "support/test_support.h"
#include "support/tiff_image.h"

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zentavo;

namespace {

// Each test gets its own home folder and its own folder for raw files, and the plug-in's global
// settings, parameters and cache claims are reset around it. Tests reach the conversion chain
// through convert() and then compare the returned path with cacheFolder() or with a place beside
// the raw file.
class ConversionTest : public ::testing::Test {
  protected:
    // The progress window is a widget.
    static void SetUpTestSuite() {
        // QApplication keeps references to argc and argv for as long as it lives, so they are
        // static rather than locals. Only one application object may exist per process, hence the
        // check, and it is left alive after the suite for later ones.
        static int argc = 1;
        static char name[] = "test_format_conversion";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
    // HOME is redirected before any conversion runs, so the cache folder the plug-in derives from
    // it lies in home_ and not in the real user's Documents. Claims left by an earlier test would
    // push same-named raw files into numbered subfolders, so they are dropped first.
    void SetUp() override {
        releaseAllCacheClaims();
        resetSettings();
        hostVersion = 20;
        // Copied into a string because the setenv call below may invalidate the pointer that
        // getenv returned.
        previousHome_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", home_.path().c_str(), 1);
        fs::create_directories(home_ / "Documents");
    }
    void TearDown() override {
        releaseAllCacheClaims();
        setenv("HOME", previousHome_.c_str(), 1);
        resetSettings();
    }
    // Built from home_ alone, as an independent statement of where the cache must be. It has no
    // trailing separator; tests append an empty path element where the plug-in's answer ends in a
    // slash, since the two forms do not compare equal.
    fs::path cacheFolder() const { return home_ / "Documents" / "Zentavo"; }

    // What one run reports. The converter is both input and output: it starts as the wanted route
    // and ends as the one that delivered, with 0 for an earlier file that was reused. A result of
    // 0 means success.
    struct Outcome {
        int32_t converter;
        std::string resultPath;
        int16_t result;
    };
    // The path buffer starts zeroed, so resultPath is an empty string if doConverter writes
    // nothing into it.
    static Outcome convert(const fs::path& raw, int32_t route) {
        Outcome outcome{route, {}, 0};
        char resultPath[260] = {};
        doConverter(nullptr, &outcome.converter, raw.c_str(), resultPath, &outcome.result);
        outcome.resultPath = resultPath;
        return outcome;
    }

    test::TempDir home_;
    test::TempDir raws_;
    std::string previousHome_;
};

// The content is a single "x", which no converter can decode. Such a file serves where only its
// name and place matter.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// White balance 0 gives -w, 1 gives -a, and the other values tried give no word. Colour space n
// gives -o n+1, except that 5 gives -o 0 and values outside the range fall back to -o 1. Route 2
// ends in -6 -T and route 3 in -e. So {1, 1, 1, 1, 2} becomes -4 -f -a -o 2 -6 -T. The trailing
// blank is part of the expected text.
TEST(CommandString, FollowsTheSettings) {
    struct Case {
        int whiteBalance, colourSpace, four, f;
        int route;
        const char* expected;
    } cases[] = {
        {0, 0, 0, 0, 2, "dcraw.exe -w -o 1 -6 -T "},
        {0, 0, 0, 0, 3, "dcraw.exe -w -o 1 -e "},
        {1, 1, 1, 1, 2, "dcraw.exe -4 -f -a -o 2 -6 -T "},
        {2, 4, 0, 0, 2, "dcraw.exe -o 5 -6 -T "},
        {0, 5, 0, 0, 3, "dcraw.exe -w -o 0 -e "},
        {-3, 99, 0, 0, 2, "dcraw.exe -o 1 -6 -T "}, // hand-edited values
        {0, -1, 0, 0, 2, "dcraw.exe -w -o 1 -6 -T "},
    };
    for (const Case& c : cases) {
        resetSettings();
        setting[kSettingWhiteBalance] = c.whiteBalance;
        setting[kSettingColourSpace] = c.colourSpace;
        setting[kSettingOptionFour] = c.four;
        setting[kSettingOptionF] = c.f;
        // The old content shows that the string is written from the start of the buffer and not
        // appended to what is there.
        char buffer[1024] = "stale";
        doCommandString(c.route, buffer, nullptr);
        EXPECT_STREQ(buffer, c.expected)
            << "white balance " << c.whiteBalance << ", colour space " << c.colourSpace;
    }
    // This test has no fixture to clean up after it, and the settings are global, so the last row
    // would otherwise leak into later tests.
    resetSettings();
}

// Index 4 is the first past the table; it, a negative index and a huge one all yield the first
// entry.
TEST(ConverterAbbreviation, NeverLeavesTheTable) {
    EXPECT_STREQ(converterAbbreviation(0), "ACR");
    EXPECT_STREQ(converterAbbreviation(1), "ADC");
    EXPECT_STREQ(converterAbbreviation(2), "ZVC");
    EXPECT_STREQ(converterAbbreviation(3), "JPX");
    EXPECT_STREQ(converterAbbreviation(4), "ACR");
    EXPECT_STREQ(converterAbbreviation(-1), "ACR");
    EXPECT_STREQ(converterAbbreviation(1 << 30), "ACR");
}

// One raw file goes through route 2 three times: as DNG, as TIFF, and on an old host. Besides the
// path, the globals saveToTemp and outputDNG are checked, which tell the rest of the plug-in where
// the output lies and in which format.
TEST_F(ConversionTest, ZentavoConverterWritesDngOrTiffIntoTheCacheFolder) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_d30.crw");
    const fs::path raw = test::copyInto(source, raws_.path());
    param[kParamLensCorrection] = 1;
    Outcome dng = convert(raw, 2);
    EXPECT_EQ(dng.result, 0);
    EXPECT_EQ(dng.converter, 2);
    EXPECT_EQ(saveToTemp, 1);
    EXPECT_EQ(outputDNG, 1);
    EXPECT_EQ(fs::path(dng.resultPath), cacheFolder() / "canon_eos_d30.dng");
    EXPECT_TRUE(fs::is_regular_file(dng.resultPath));
    EXPECT_TRUE(fs::exists(raws_ / "canon_eos_d30.xmp")) << "the raw file's sidecar";

    // Without this the DNG could be picked up as an earlier conversion, which reports converter 0,
    // and the TIFF branch would not run.
    fs::remove(dng.resultPath);
    setting[kSettingOutputFormat] = 1;
    Outcome tiff = convert(raw, 2);
    EXPECT_EQ(tiff.converter, 2);
    EXPECT_EQ(outputDNG, 0);
    EXPECT_EQ(fs::path(tiff.resultPath), cacheFolder() / "canon_eos_d30.tiff");
    EXPECT_TRUE(fs::is_regular_file(tiff.resultPath));

    // A host whose Camera Raw opens no TIFF gets DNG all the same.
    hostVersion = 9;
    // The TIFF from the previous step is still in the cache, so nothing is converted. outputDNG
    // nevertheless turns back to 1, so the format is settled for the host even when a file is
    // reused.
    EXPECT_EQ(convert(raw, 2).converter, 0) << "an earlier conversion is reused";
    EXPECT_EQ(outputDNG, 1);
}

// The sensor data is cut off, so routes 1 and 2 end at the embedded preview and report 3 instead
// of the route asked for. The preview written in the first round stays in the cache, yet later
// rounds still report 3 and not 0: a thumbnail does not count as an earlier conversion.
TEST_F(ConversionTest, JpegRouteAndTheFallbackToIt) {
    ZENTAVO_TESTDATA_FILE(source, "raw/bad/truncated_pentax_k3ii_lens_gps.pef");
    const fs::path raw = test::copyInto(source, raws_.path());
    for (int32_t route : {1, 2, 3}) {
        Outcome outcome = convert(raw, route);
        EXPECT_EQ(outcome.result, 0) << "route " << route;
        EXPECT_EQ(outcome.converter, 3) << "route " << route;
        EXPECT_EQ(fs::path(outcome.resultPath),
                  cacheFolder() / "truncated_pentax_k3ii_lens_gps.thumb.jpg");
        EXPECT_TRUE(fs::is_regular_file(outcome.resultPath));
    }
}

TEST_F(ConversionTest, NothingToConvertIsReported) {
    ZENTAVO_TESTDATA_FILE(source, "raw/bad/magic_only_38bytes.dng");
    const fs::path raw = test::copyInto(source, raws_.path());
    // With reuse off, no file found on disk can stand in for a conversion, so the error code must
    // come from the routes themselves failing.
    param[kParamReuseConverted] = 0;
    Outcome outcome = convert(raw, 2);
    EXPECT_EQ(outcome.result, kPluginCannotOpen);
}

TEST_F(ConversionTest, EarlierConvertedFilesAreFoundInOrder) {
    // The raw file need not decode: an earlier conversion is found first.
    const fs::path raw = raws_ / "IMG_1.NEF";
    touch(raw);
    // The claim made here is the one convert() meets later for the same raw file. As the first
    // claimant of this name it gets the cache folder itself, not a numbered subfolder.
    const fs::path cache = claimCacheFolder(raw.string());
    ASSERT_EQ(cache, cacheFolder() / "");
    // The order of this array is the search order under test: beside the raw file, then its
    // subfolders mixed in as listed, and the cache last.
    const fs::path candidates[] = {
        raws_ / "IMG_1.dng",  raws_ / "dng" / "IMG_1.dng",   raws_ / "IMG_1.tiff",
        raws_ / "IMG_1.tif",  raws_ / "tiff" / "IMG_1.tiff", raws_ / "tiff" / "IMG_1.dng",
        cache / "IMG_1.dng",  cache / "IMG_1.tiff",
    };
    for (const fs::path& candidate : candidates) {
        fs::create_directories(candidate.parent_path());
        // A DNG is accepted by its name, so one byte is enough. A TIFF has to be a real one that
        // names the plug-in as its software, or it would be passed over.
        if (candidate.extension() == ".dng")
            touch(candidate);
        else
            test::writeSmallTiff(candidate, "Zentavo 3.10");
    }
    // Each round removes the file just found, so the next candidate becomes the best. The first
    // round gives IMG_1.dng beside the raw file, the second dng/IMG_1.dng, and the eighth
    // IMG_1.tiff in the cache.
    for (const fs::path& expected : candidates) {
        Outcome outcome = convert(raw, 1);
        EXPECT_EQ(outcome.converter, 0);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(fs::path(outcome.resultPath), expected);
        fs::remove(expected);
    }
}

// A TIFF beside the raw file under its name may be the user's own export: it
// stands in for the raw file only when this plug-in wrote it.
TEST_F(ConversionTest, OnlyOurOwnTiffsAreReused) {
    const fs::path raw = raws_ / "IMG_2.NEF";
    touch(raw);
    for (const char* software : {"", "Photo Editor 5.1", "Zentavo 2.0"}) {
        for (const char* name : {"IMG_2.tiff", "IMG_2.tif", "tiff/IMG_2.tiff"}) {
            fs::create_directories(raws_ / "tiff");
            test::writeSmallTiff(raws_ / name, software);
            const std::string before = test::readWholeFile(raws_ / name);
            // rfind with position 0 is a prefix test: "Zentavo 2.0" matches at 0, while "" and
            // "Photo Editor 5.1" give npos. An older version of the plug-in therefore counts as
            // ours.
            const bool ours = std::string(software).rfind("Zentavo", 0) == 0;
            Outcome outcome = convert(raw, 1);
            EXPECT_EQ(outcome.converter == 0, ours) << name << " by " << software;
            EXPECT_EQ(fs::path(outcome.resultPath) == raws_ / name, ours) << name;
            // A rejected TIFF must also survive untouched, not be overwritten by a new conversion
            // of the same name.
            EXPECT_EQ(test::readWholeFile(raws_ / name), before) << name;
            fs::remove(raws_ / name);
        }
    }
}

// Same-named raw files of two folders never share a conversion: the second
// gets a numbered subfolder of the cache, and neither reuses the other's.
TEST_F(ConversionTest, SameNamedRawFilesOfTwoFoldersKeepTheirOwnConversions) {
    // The charts differ in width, 96 against 128, so the width of a converted picture tells which
    // raw file it came from.
    const fs::path a = raws_ / "cardA" / "IMG_0001.lmr", b = raws_ / "cardB" / "IMG_0001.lmr";
    fs::create_directories(a.parent_path());
    fs::create_directories(b.parent_path());
    mkraw::DngOptions options;
    options.make = "Lumetra";
    options.model = "LX-1";
    mkraw::writeTiffRaw(a, mkraw::makeChart(96, 64), options);
    mkraw::writeTiffRaw(b, mkraw::makeChart(128, 80), options);
    setting[kSettingOutputFormat] = 1; // TIFF, whose first directory is the picture
    // The session holds its conversions, as with the policy "Delete on exit".
    auto open = [](const fs::path& raw, int32_t route) { return convert(raw, route); };
    // The two initialisers run from left to right, so the file from cardA claims the cache folder
    // first and the one from cardB is sent to subfolder 2.
    const Outcome first = open(a, 2), second = open(b, 2);
    EXPECT_EQ(fs::path(first.resultPath), cacheFolder() / "IMG_0001.tiff");
    EXPECT_EQ(fs::path(second.resultPath), cacheFolder() / "2" / "IMG_0001.tiff");
    EXPECT_EQ(test::readTiffImage(first.resultPath).width, 96u);
    EXPECT_EQ(test::readTiffImage(second.resultPath).width, 128u);

    // Reopening must lead each raw file back to its own conversion, although both names are the
    // same.
    for (const auto& [raw, earlier] : {std::pair{a, first}, std::pair{b, second}}) {
        const Outcome again = open(raw, 1);
        EXPECT_EQ(again.converter, 0) << raw;
        EXPECT_EQ(again.resultPath, earlier.resultPath) << raw;
    }
    // The same path with other contents (a new card) is another raw file.
    mkraw::writeTiffRaw(b, mkraw::makeChart(112, 72), options);
    // Converter 2 shows that a fresh conversion was made: the old 128 pixel wide one was not
    // reused although path and name still match.
    const Outcome renewed = open(b, 1);
    EXPECT_EQ(renewed.converter, 2);
    EXPECT_EQ(test::readTiffImage(renewed.resultPath).width, 112u);
    EXPECT_EQ(test::readTiffImage(first.resultPath).width, 96u) << "the other card's stays";
}

TEST_F(ConversionTest, RawDngIsConvertedByRouteTwoEvenWithReuseOn) {
    ZENTAVO_TESTDATA_FILE(source, "raw/synthetic_oiio_bayer_bggr_256x172.dng");
    const fs::path raw = test::copyInto(source, raws_.path());
    // With reuse off the route 2 result would prove nothing, so the default is asserted first.
    ASSERT_EQ(param[kParamReuseConverted], 1);
    Outcome routeTwo = convert(raw, 2);
    EXPECT_EQ(routeTwo.converter, 2);
    EXPECT_EQ(fs::path(routeTwo.resultPath),
              cacheFolder() / "synthetic_oiio_bayer_bggr_256x172.dng");
    // By now a converted copy lies in the cache as well; the raw DNG still wins because files
    // beside the raw file are looked at earlier.
    Outcome routeOne = convert(raw, 1);
    EXPECT_EQ(routeOne.converter, 0) << "the raw DNG itself is candidate 1";
    EXPECT_EQ(fs::path(routeOne.resultPath), raw);
}

TEST_F(ConversionTest, OutputFolderBesideTheRawFile) {
    const fs::path raw = raws_ / "a.nef";
    touch(raw);
    // policy: 0 delete after opening, 1 on exit, 2 keep; subfolder: dng/ or tiff/.
    struct Case {
        // "beside" outranks the other two: {2, 1, 1, 1} has a policy that alone would lead to the
        // cache and asks for a subfolder, yet the output goes straight into the raw folder.
        // Without it, policy 0 means the cache, and policy 2 the raw folder or its subfolder.
        int route, policy, subfolder, beside;
        fs::path expected;
        int inCache;
    } cases[] = {
        {2, 0, 0, 0, cacheFolder(), 1},  {2, 2, 0, 0, raws_.path(), 0},
        {2, 2, 1, 0, raws_ / "tiff", 0}, {2, 1, 1, 1, raws_.path(), 0},
        {2, 0, 0, 1, raws_.path(), 0},   {1, 0, 0, 0, cacheFolder(), 1},
        {1, 2, 1, 0, raws_ / "dng", 0},  {1, 1, 1, 1, raws_.path(), 0},
        {1, 2, 0, 0, raws_.path(), 0},
    };
    for (const Case& c : cases) {
        // A row sets only the three settings of its own route, so those of earlier rows have to be
        // cleared.
        resetSettings();
        const bool dng = c.route == 1;
        setting[dng ? kSettingDngCachePolicy : kSettingTiffCachePolicy] = c.policy;
        setting[dng ? kSettingDngLocation : kSettingTiffLocation] = c.subfolder;
        setting[dng ? kSettingDngSaveBesideRaw : kSettingTiffSaveBesideRaw] = c.beside;
        char folder[260] = {};
        EXPECT_EQ(getOutputFolder(folder, raw.c_str(), c.route), c.inCache) << c.expected;
        EXPECT_EQ(fs::path(folder), c.expected / "");
        // Nobody else creates the dng and tiff subfolders here, so getOutputFolder must have done
        // it before returning.
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    }
}

TEST_F(ConversionTest, ReadOnlyRawFolderSendsTheOutputToTheCache) {
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: every folder is writable";
    const fs::path raw = raws_ / "ro" / "a.nef";
    touch(raw);
    // Without the write bit no file can be created in the folder. Permission bits do not hold root
    // back, hence the skip above.
    fs::permissions(raws_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    setting[kSettingTiffCachePolicy] = 2;
    char folder[260] = {};
    // Policy 2 would normally put the output beside the raw file; the return value 1 reports that
    // the cache was taken instead.
    EXPECT_EQ(getOutputFolder(folder, raw.c_str(), 2), 1);
    EXPECT_EQ(fs::path(folder), cacheFolder() / "");
    // The write bit has to come back, or a.nef could not be deleted with the temporary folder. The
    // checks above are EXPECTs, so a failure still reaches this line.
    fs::permissions(raws_ / "ro", fs::perms::owner_all);
}

TEST_F(ConversionTest, CacheCleanUpByEnding) {
    // b.DNG tests that case is ignored, and f.dng.xmp that only the last ending counts. e.xmp is a
    // sidecar that belongs to no thumbnail, and sub/g.dng lies one level deeper than the clean-up
    // may go.
    const char* names[] = {"a.dng",       "b.DNG", "c.tiff",   "d.thumb.jpg",
                           "d.thumb.xmp", "e.xmp", "f.dng.xmp"};
    auto fill = [&] {
        for (const char* name : names)
            touch(cacheFolder() / name);
        touch(cacheFolder() / "sub" / "g.dng");
    };
    // Lists the cache for failure messages; gtest evaluates the streamed text only when the check
    // fails.
    auto left = [&] {
        std::string names;
        for (const auto& entry : fs::directory_iterator(cacheFolder()))
            names += entry.path().filename().string() + " ";
        return names;
    };
    fill();
    deleteCachedFiles(false, false, true);
    // The thumbnail must still be there, otherwise its absence after the next call would prove
    // nothing about that call.
    EXPECT_EQ(fs::exists(cacheFolder() / "d.thumb.jpg"), true) << "thumbs alone delete nothing";
    deleteCachedFiles(true, false, true);
    for (const char* gone : {"a.dng", "b.DNG", "d.thumb.jpg", "d.thumb.xmp"})
        EXPECT_FALSE(fs::exists(cacheFolder() / gone)) << gone << "; left: " << left();
    for (const char* kept : {"c.tiff", "e.xmp", "f.dng.xmp", "sub/g.dng"})
        EXPECT_TRUE(fs::exists(cacheFolder() / kept)) << kept;
    // The cache is not filled again: c.tiff was just seen to survive the DNG clean-up, so its
    // disappearance is due to this call.
    deleteCachedFiles(false, true, false);
    EXPECT_FALSE(fs::exists(cacheFolder() / "c.tiff"));
}

} // namespace
