// Opening files through the host, case by case: the pass-through word, a
// failing DNG Converter, the about call, a missing or broken Camera Raw, the
// smart-object sidecar on Photoshop Elements, names that are never
// converted, what the user sees when nothing can be opened, converted files
// kept beside the raw file, raw DNGs, and the order in which earlier
// conversions are found.
#include "format/settings.h"
#include "mkraw/mkraw.h"
#include "open_fixture.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tiffio.h>
#include <vector>

namespace fs = std::filesystem;
using namespace zentavo;
using zentavo::test::filesIn;
using zentavo::test::HostRun;
using zentavo::test::makeUnlistedCameraRaw;
using zentavo::test::mentions;
using zentavo::test::OpenRawTest;

namespace {

size_t count(const std::string& text, const std::string& what) {
    size_t found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++found;
    return found;
}

// A mosaic DNG of a camera Camera Raw does not list: DNGs it reads all the same.
fs::path makeDng(const fs::path& path, int width, int height) {
    mkraw::DngOptions options;
    options.make = "Lumetra";
    options.model = "LX-1";
    options.previewSize = 0;
    mkraw::writeDng(path, mkraw::makeChart(width, height), options);
    return path;
}

// An 8-bit RGB TIFF picture, as Camera Raw opens it from a kept conversion.
void makeTiff(const fs::path& path, int width, int height, const char* software = nullptr) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr) << path;
    if (software)
        TIFFSetField(tiff, TIFFTAG_SOFTWARE, software);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    std::vector<uint8_t> row(size_t(width) * 3, 128);
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tiff, row.data(), uint32_t(y));
    TIFFClose(tiff);
}

std::string documentSize(int width, int height) {
    return "size=" + std::to_string(width) + "x" + std::to_string(height) + " ";
}

TEST_F(OpenRawTest, PassThroughWordOpensWithoutDialogOrConversion) {
    struct Case {
        const char* file;
        bool opened;
    } cases[] = {
        {"listed.dng", true},  // a DNG: Camera Raw reads it itself
        {"sample.lmr", false}, // unlisted: Camera Raw refuses it, and it is not converted
    };
    // The Zentavo Converter chosen and the main dialog due: neither applies.
    param[kParamConverter] = 2;
    saveSettings();
    for (const Case& c : cases) {
        const fs::path raw = std::string(c.file) == "listed.dng"
                                 ? makeDng(raws_ / "listed.dng", 320, 200)
                                 : makeUnlistedCameraRaw(raws_.path());
        const HostRun run = open(raw, {"--pass-through", "1"});
        EXPECT_EQ(run.exitStatus == 0, c.opened) << c.file << ": " << run.err;
        EXPECT_FALSE(mentions(run, "Converting")) << c.file;
        const std::string shown =
            c.opened ? documentSize(320, 200) : "not opened: the plug-in cannot read this file";
        EXPECT_TRUE(mentions(run, shown)) << c.file << ": " << run.out << run.err;
        EXPECT_FALSE(fs::exists(cacheFolder())) << c.file;
    }
    // Without the word the main dialog gate stops the same open: the user cancels.
    const fs::path cancel = raws_ / "cancel.txt";
    std::ofstream(cancel) << "dialog Dialog_Zentavo click 2\n";
    const HostRun gated = open(raws_ / "listed.dng", {"--script", cancel.string()});
    EXPECT_NE(gated.exitStatus, 0);
    EXPECT_TRUE(mentions(gated, "dialog shown: Dialog_Zentavo")) << gated.err;
}

TEST_F(OpenRawTest, FailingDngConverterFallsBackToTheZentavoConverter) {
    const struct {
        const char* how;
        const char* program;
    } cases[] = {
        {"exits with 1", "#!/bin/sh\nexit 1\n"},
        {"exits with 0 and writes nothing", "#!/bin/sh\nexit 0\n"},
    };
    const fs::path raw = makeUnlistedCameraRaw(raws_.path());
    for (const auto& c : cases) {
        const fs::path program = test::dngConverterExecutable(rootFolder());
        fs::remove(program);
        std::ofstream(program) << c.program;
        fs::permissions(program, fs::perms::owner_all);
        const HostRun run = open(raw);
        EXPECT_EQ(run.exitStatus, 0) << c.how << ": " << run.err;
        const size_t viaDngConverter = run.err.find("Converting sample.lmr (with ADC)");
        const size_t viaZentavo = run.err.find("Converting sample.lmr (with ZVC)");
        EXPECT_NE(viaDngConverter, std::string::npos) << c.how << ": " << run.err;
        EXPECT_NE(viaZentavo, std::string::npos) << c.how << ": " << run.err;
        EXPECT_LT(viaDngConverter, viaZentavo) << c.how;
        EXPECT_TRUE(mentions(run, documentSize(600, 400))) << c.how << ": " << run.out;
        EXPECT_TRUE(cacheFiles().empty()) << c.how;
        EXPECT_EQ(filesIn(raws_.path()), (std::set<std::string>{"sample.lmr", "sample.xmp"}))
            << c.how;
    }
}

TEST_F(OpenRawTest, AboutIsAnsweredByThePluginAloneEvenSwitchedOff) {
    for (const uint8_t active : {uint8_t{1}, uint8_t{0}}) {
        zentavoActive = active;
        saveSettings();
        const HostRun run =
            test::runHost({"--root", rootFolder().string(), "--trace", "about"}, home_.path());
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_TRUE(mentions(run, "Zentavo.plugin selector 0 result 0")) << run.err;
        EXPECT_FALSE(mentions(run, "camera-raw: selector 0")) << "passed on: " << run.err;
        EXPECT_FALSE(mentions(run, "alert")) << run.err;
    }
}

TEST_F(OpenRawTest, WithoutCameraRawNothingOpensAndABrokenOneIsReportedOnce) {
    struct Case {
        bool installed; // installed without its entry, or not at all
        const char* language;
        const char* message; // what the user is told, once; null: nothing
    } cases[] = {
        {false, "en", nullptr},
        {true, "en", "Error running Adobe Camera Raw. Please make sure that it is installed."},
        {true, "de",
         "Fehler beim Starten von Adobe Camera Raw. Bitte stellen Sie sicher, dass es "
         "installiert ist."},
    };
    const fs::path first = makeUnlistedCameraRaw(raws_.path(), "first");
    const fs::path second = makeDng(raws_ / "second.dng", 64, 48);
    int folder = 0;
    for (const Case& c : cases) {
        const fs::path root = root_ / std::to_string(++folder);
        test::RootOptions options;
        options.withCameraRaw = c.installed;
        test::makeSystemRoot(root, options);
        if (c.installed)
            fs::copy_file(ZENTAVO_NO_ENTRY_BINARY, test::cameraRawBinary(root),
                          fs::copy_options::overwrite_existing);
        const HostRun run =
            test::runHost({"--root", root.string(), "--out", out_.path().string(), "--play",
                           "--language", c.language, "open", first.string(), second.string()},
                          home_.path());
        const std::string what = std::string(c.installed ? "without entry, " : "missing, ") +
                                 c.language + ": " + run.err;
        EXPECT_NE(run.exitStatus, 0) << what;
        EXPECT_EQ(count(run.err, "alert shown"), c.message ? 1u : 0u) << what;
        if (c.message) {
            EXPECT_TRUE(mentions(run, std::string("alert shown: Zentavo | ") + c.message)) << what;
        }
        // Neither file passes the filter, also not the second one.
        EXPECT_EQ(count(run.err, "not opened: the plug-in could not open this file"), 2u) << what;
        EXPECT_TRUE(filesIn(out_.path()).empty()) << what;
    }
}

TEST_F(OpenRawTest, SmartObjectOnElementsPutsTheSidecarIntoTheTemporaryFolder) {
    struct Case {
        const char* host;
        bool smartObject;
        bool earlierConversion; // opened without converting, by its DNG beside the raw file
        bool copied;
    } cases[] = {
        {"elements", true, false, true},
        {"elements", true, true, true},
        {"elements", false, false, false},
        {"photoshop", true, false, false},
    };
    int folder = 0;
    for (const Case& c : cases) {
        resetSettings();
        param[kParamSmartObject] = c.smartObject;
        param[kParamLensCorrection] = 1; // the raw file gets a sidecar of ours
        saveSettings(std::string(c.host) == "elements" ? "Elements11" : "Photoshop20");
        const fs::path raws = raws_ / std::to_string(++folder);
        fs::create_directories(raws);
        const fs::path raw = makeUnlistedCameraRaw(raws);
        if (c.earlierConversion)
            makeDng(raws / "sample.dng", 320, 200);
        const fs::path copy = home_ / "Documents/sample.xmp";
        fs::remove(copy);
        const HostRun run = open(raw, {"--play", "--host", c.host});
        ASSERT_EQ(run.exitStatus, 0) << c.host << ": " << run.err;
        EXPECT_TRUE(
            mentions(run, c.earlierConversion ? documentSize(320, 200) : documentSize(600, 400)))
            << run.out;
        EXPECT_EQ(mentions(run, "smart=yes"), c.smartObject) << run.out;
        ASSERT_EQ(fs::exists(copy), c.copied) << c.host << " smart " << c.smartObject;
        if (c.copied) {
            EXPECT_EQ(test::readWholeFile(copy), test::readWholeFile(raws / "sample.xmp"));
        }
    }
}

TEST_F(OpenRawTest, NamesOfPicturesAreNeverConvertedWhereverTheyStand) {
    struct Case {
        const char* folder;
        const char* name;
        bool converted;
    } cases[] = {
        {"plain", "sample", true},       {"holiday.jpg", "sample", false},
        {"scans.PNG", "sample", false},  {"layers.psd", "sample", false},
        {"x.jpeg", "sample", false},     {"my.tiffany", "sample", false},
        {"plain2", "sample.tif", false},
    };
    for (const Case& c : cases) {
        const fs::path folder = raws_ / c.folder;
        fs::create_directories(folder);
        const fs::path raw = makeUnlistedCameraRaw(folder, c.name);
        const HostRun run = open(raw);
        EXPECT_EQ(run.exitStatus == 0, c.converted) << raw << ": " << run.err;
        EXPECT_EQ(mentions(run, "Converting"), c.converted) << raw;
        if (!c.converted) {
            EXPECT_TRUE(mentions(run, "the plug-in cannot read this file (result -30501)"))
                << raw << ": " << run.err;
        }
    }
}

// The plug-in shows no message of its own; the host's refusal is all the
// user sees, and nothing is left behind.
TEST_F(OpenRawTest, WhatTheUserSeesWhenNothingCanBeOpened) {
    ZENTAVO_TESTDATA_FILE(truncated, "raw/bad/truncated_canon_powershot_s90.cr2");
    struct Case {
        std::string name;
        bool everyRouteTried;
    } cases[] = {
        {"notes.raw", false}, // not identified as raw: Camera Raw's refusal stands
        {"NOTES.RAW", true},  // the name rule is case-sensitive: taken on unidentified
        {truncated.filename().string(), true},
    };
    int folder = 0;
    for (const Case& c : cases) {
        const fs::path raws = raws_ / std::to_string(++folder);
        fs::create_directories(raws);
        const fs::path file = raws / c.name;
        if (c.name == truncated.filename().string())
            fs::copy_file(truncated, file);
        else
            std::ofstream(file) << "not a raw file at all";
        const HostRun run = open(file);
        EXPECT_NE(run.exitStatus, 0) << c.name;
        EXPECT_TRUE(mentions(run, c.name + " not opened: the plug-in cannot read this file"))
            << c.name << ": " << run.err;
        EXPECT_EQ(mentions(run, "(with JPX)"), c.everyRouteTried) << c.name << ": " << run.err;
        EXPECT_FALSE(mentions(run, "alert")) << c.name << ": " << run.err;
        EXPECT_TRUE(cacheFiles().empty()) << c.name;
        EXPECT_EQ(filesIn(raws), (std::set<std::string>{c.name})) << c.name;
    }
}

TEST_F(OpenRawTest, ConversionsKeptBesideTheRawFileAndThoseThatAreNot) {
    struct Case {
        const char* what;
        int converter, dngPolicy, dngLocation, tiffPolicy, tiffLocation, tiffOutput, besideRaw;
        const char* kept; // relative to the raw folder; null: nothing kept
    } cases[] = {
        {"DNG Converter, dng subfolder", 0, 2, 1, 0, 0, 0, 0, "dng/sample.dng"},
        {"Zentavo DNG, tiff subfolder", 2, 0, 0, 2, 1, 0, 0, "tiff/sample.dng"},
        {"Zentavo TIFF, tiff subfolder", 2, 0, 0, 2, 1, 1, 0, "tiff/sample.tiff"},
        {"Zentavo TIFF, raw folder", 2, 0, 0, 2, 0, 1, 0, "sample.tiff"},
        {"beside, deleted after opening", 2, 0, 0, 0, 0, 0, 1, nullptr},
        {"beside, deleted on exit", 2, 0, 0, 1, 0, 0, 1, nullptr},
    };
    int folder = 0;
    for (const Case& c : cases) {
        resetSettings();
        param[kParamConverter] = c.converter;
        setting[kSettingDngCachePolicy] = c.dngPolicy;
        setting[kSettingDngLocation] = c.dngLocation;
        setting[kSettingTiffCachePolicy] = c.tiffPolicy;
        setting[kSettingTiffLocation] = c.tiffLocation;
        setting[kSettingOutputFormat] = c.tiffOutput;
        setting[kSettingTiffSaveBesideRaw] = c.besideRaw;
        saveSettings();
        const fs::path raws = raws_ / std::to_string(++folder);
        fs::create_directories(raws);
        const HostRun run = open(makeUnlistedCameraRaw(raws));
        ASSERT_EQ(run.exitStatus, 0) << c.what << ": " << run.err;
        std::set<std::string> expected{"sample.lmr"};
        if (c.kept) {
            EXPECT_TRUE(fs::is_regular_file(raws / c.kept)) << c.what;
            EXPECT_TRUE(mentions(run, "name=\"" + fs::path(c.kept).filename().string() + "\""))
                << c.what << ": " << run.out;
            expected.insert(fs::path(c.kept).begin()->string());
        }
        for (const std::string& name : filesIn(raws))
            EXPECT_TRUE(name == "sample.xmp" || expected.count(name))
                << c.what << ": left beside the raw file: " << name;
        EXPECT_TRUE(cacheFiles().empty()) << c.what;
    }
}

TEST_F(OpenRawTest, ReadOnlyRawFolderSendsTheConversionToTheCacheForThisOpenOnly) {
    if (!readOnlyFoldersPossible())
        GTEST_SKIP() << "running as root without " << kSetpriv
                     << " to run the host as another user: every folder is writable to root";
    param[kParamConverter] = 2;
    setting[kSettingTiffCachePolicy] = 2; // keep, but the folder cannot take it
    saveSettings();
    const fs::path raw = makeUnlistedCameraRaw(raws_.path());
    makeRawFolderReadOnly();
    if (HasFatalFailure())
        return;
    const HostRun run = open(raw);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(mentions(run, "(with ZVC)"));
    EXPECT_EQ(filesIn(raws_.path()), (std::set<std::string>{"sample.lmr"}));
    // Camera Raw's settings for the cached TIFF go with it: left in the
    // cache they would be applied to the next file of that name.
    EXPECT_EQ(filesIn(cacheFolder()), std::set<std::string>{});
}

TEST_F(OpenRawTest, RawDngIsOpenedAsItIsByRouteOneAndConvertedByRouteTwo) {
    for (const int converter : {1, 2}) {
        resetSettings();
        param[kParamConverter] = converter;
        saveSettings();
        const fs::path raws = raws_ / std::to_string(converter);
        fs::create_directories(raws);
        const fs::path dng = makeDng(raws / "shot.dng", 320, 200);
        const std::string before = test::readWholeFile(dng);
        const HostRun run = open(dng);
        ASSERT_EQ(run.exitStatus, 0) << converter << ": " << run.err;
        // Route 1 finds the raw DNG itself as its earlier conversion.
        EXPECT_EQ(mentions(run, "(with ZVC)"), converter == 2) << converter << ": " << run.err;
        EXPECT_EQ(fs::exists(cacheFolder()), converter == 2) << converter;
        EXPECT_TRUE(mentions(run, documentSize(320, 200))) << run.out;
        EXPECT_TRUE(test::readWholeFile(dng) == before) << "the raw DNG changed";
        EXPECT_TRUE(cacheFiles().empty()) << converter;
    }
}

// Kept beside a raw DNG, the Zentavo Converter's DNG would replace it: that
// conversion is refused, and with no other route the file Camera Raw reads
// is opened as it is, without a word.
TEST_F(OpenRawTest, FailedConversionOfAFileCameraRawReadsOpensTheFileItself) {
    test::RootOptions options;
    options.withDngConverter = false;
    const fs::path root = root_ / "without-dng-converter";
    test::makeSystemRoot(root, options);
    param[kParamConverter] = 2;
    setting[kSettingTiffCachePolicy] = 2;
    saveSettings();
    const fs::path dng = makeDng(raws_ / "shot.dng", 320, 200); // no preview to extract
    const std::string before = test::readWholeFile(dng);
    const HostRun run = test::runHost(
        {"--root", root.string(), "--out", out_.path().string(), "--play", "open", dng.string()},
        home_.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(mentions(run, "(with JPX)")) << "every route was tried: " << run.err;
    EXPECT_TRUE(mentions(run, documentSize(320, 200))) << run.out;
    EXPECT_FALSE(mentions(run, "alert")) << run.err;
    EXPECT_TRUE(test::readWholeFile(dng) == before) << "the raw DNG changed";
}

TEST_F(OpenRawTest, EarlierConversionsAreFoundInTheirOrder) {
    // Where each candidate stands, first found first; each has a size of its own.
    const struct {
        const char* where;
        bool dng;
    } candidates[] = {
        {"sample.dng", true},        {"dng/sample.dng", true},   {"sample.tiff", false},
        {"sample.tif", false},       {"tiff/sample.tiff", false}, {"tiff/sample.dng", true},
    };
    const int count = int(std::size(candidates));
    for (int first = 0; first < count; ++first) {
        const fs::path raws = raws_ / std::to_string(first);
        fs::create_directories(raws);
        const fs::path raw = makeUnlistedCameraRaw(raws);
        for (int k = first; k < count; ++k) {
            const fs::path path = raws / candidates[k].where;
            fs::create_directories(path.parent_path());
            if (candidates[k].dng)
                makeDng(path, 64 + 8 * k, 48);
            else
                makeTiff(path, 64 + 8 * k, 48, "Zentavo 3.10");
        }
        const HostRun run = open(raw);
        ASSERT_EQ(run.exitStatus, 0) << candidates[first].where << ": " << run.err;
        EXPECT_FALSE(mentions(run, "(with ZVC)")) << candidates[first].where;
        EXPECT_TRUE(mentions(run, documentSize(64 + 8 * first, 48)))
            << "expected " << candidates[first].where << ": " << run.out;
        // A file the user keeps is never deleted.
        EXPECT_TRUE(fs::exists(raws / candidates[first].where)) << candidates[first].where;
    }
}

// What the cache holds from an earlier version or a killed host, with no
// record of its raw file, may belong to any raw file of that name: the raw
// file is converted, and so is one whose user exported a TIFF beside it.
TEST_F(OpenRawTest, NoConversionOfUnknownOriginIsReused) {
    const fs::path raw = makeUnlistedCameraRaw(raws_.path(), "sample", 96, 64);
    makeTiff(raws_ / "sample.tif", 64, 48, "Photo Editor 5.1");
    const std::string export_ = test::readWholeFile(raws_ / "sample.tif");
    fs::create_directories(cacheFolder());
    makeDng(cacheFolder() / "sample.dng", 72, 48);
    makeTiff(cacheFolder() / "sample.tiff", 80, 48, "Zentavo 3.10");
    const HostRun run = open(raw);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(mentions(run, "Converting sample.lmr")) << run.err;
    EXPECT_TRUE(mentions(run, documentSize(96, 64))) << run.out;
    EXPECT_EQ(test::readWholeFile(raws_ / "sample.tif"), export_);
    EXPECT_TRUE(cacheFiles().empty());
}

} // namespace
