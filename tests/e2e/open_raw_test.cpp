// Opening files through the host with the Zentavo plug-in in front of the
// Camera Raw stand-in: which route each file takes, what is left in the
// cache folder and the texts the user sees.
#include "format/settings.h"
#include "open_fixture.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zentavo;
using zentavo::test::HostRun;
using zentavo::test::mentions;
using zentavo::test::OpenRawTest;

namespace {

// No settings file is written here, so this is the route taken without one: ADC converts, and the
// document has 16 bits per channel.
TEST_F(OpenRawTest, UnlistedCameraIsConvertedAndOpened) {
    ZENTAVO_TESTDATA_FILE(source, "raw/kodak_c330_yrgb_headerless.raw");
    const fs::path raw = test::copyInto(source, raws_.path());
    HostRun run = open(raw);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(mentions(run, "Zentavo: Analyzing kodak_c330_yrgb_headerless.raw"));
    EXPECT_TRUE(mentions(run, "Zentavo: Converting kodak_c330_yrgb_headerless.raw (with ADC)"));
    EXPECT_TRUE(mentions(run, "size=1216x912")) << run.out;
    EXPECT_TRUE(mentions(run, "depth=16"));
    // The converted file is an intermediate: once the document is open, neither it nor a thumbnail
    // beside the raw file may remain.
    EXPECT_TRUE(cacheFiles().empty()) << "left in the cache: " << cacheFiles().size();
    EXPECT_FALSE(fs::exists(raws_ / "kodak_c330_yrgb_headerless.thumb.jpg"));
}

TEST_F(OpenRawTest, WithoutTheDngConverterTheZentavoConverterTakesOver) {
    ZENTAVO_TESTDATA_FILE(source, "raw/kodak_c330_yrgb_headerless.raw");
    const fs::path raw = test::copyInto(source, raws_.path());
    test::RootOptions options;
    options.withDngConverter = false;
    // A second root next to the fixture's own. open() always passes rootFolder(), so this test has
    // to build the host's command line itself.
    test::makeSystemRoot(root_.path() / "bare", options);
    HostRun run = test::runHost({"--root", (root_.path() / "bare").string(), "--out",
                                 out_.path().string(), "--play", "open", raw.string()},
                                home_.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(mentions(run, "Zentavo: Converting kodak_c330_yrgb_headerless.raw (with ZVC)"));
    EXPECT_FALSE(mentions(run, "(with ADC)"));
    // The same size as on the ADC route, so the change of converter does not alter the document's
    // dimensions.
    EXPECT_TRUE(mentions(run, "size=1216x912")) << run.out;
    EXPECT_TRUE(cacheFiles().empty()) << "left in the cache: " << cacheFiles().size();
}

TEST_F(OpenRawTest, RoutesByTheChosenConverter) {
    ZENTAVO_TESTDATA_FILE(source, "raw/kodak_c330_yrgb_headerless.raw");
    // Each row pairs the two settings with the route text and document name they must produce.
    // Converter 2 with output format 1 expects a .tiff; the other rows expect a .dng, including 7,
    // which is shown as ACR.
    struct Case {
        int converter, outputFormat;
        const char* shownRoute;
        const char* documentName;
    } cases[] = {
        {2, 0, "ZVC", "kodak_c330_yrgb_headerless.dng"},
        {2, 1, "ZVC", "kodak_c330_yrgb_headerless.tiff"},
        {1, 0, "ADC", "kodak_c330_yrgb_headerless.dng"},
        {7, 0, "ACR", "kodak_c330_yrgb_headerless.dng"}, // hand-edited number
    };
    int folder = 0;
    for (const Case& c : cases) {
        // Starts each row from the defaults, so that nothing set for the previous row carries over
        // into the settings file written below.
        resetSettings();
        param[kParamConverter] = c.converter;
        setting[kSettingOutputFormat] = c.outputFormat;
        // Kept beside the raw file, so that the document keeps the converted file's name.
        setting[kSettingTiffCachePolicy] = 2;
        setting[kSettingDngCachePolicy] = 2;
        saveSettings();
        // Rows get folders "1" to "4". Three of them expect the same .dng name, so in a shared
        // folder a file kept by an earlier row could satisfy the existence check of a later one.
        const fs::path raws = raws_ / std::to_string(++folder);
        fs::create_directories(raws);
        const fs::path raw = test::copyInto(source, raws);
        HostRun run = open(raw);
        // EXPECT rather than ASSERT lets the remaining rows run after a failure; the message tells
        // which converter it was.
        EXPECT_EQ(run.exitStatus, 0) << "converter " << c.converter << ": " << run.err;
        EXPECT_TRUE(mentions(run, std::string("(with ") + c.shownRoute + ")"))
            << "converter " << c.converter << ": " << run.err;
        EXPECT_TRUE(mentions(run, std::string("name=\"") + c.documentName + "\""))
            << "converter " << c.converter << ": " << run.out;
        EXPECT_TRUE(fs::exists(raws / c.documentName)) << "converter " << c.converter;
        EXPECT_TRUE(cacheFiles().empty()) << "converter " << c.converter;
    }
}

// The truncated raw file makes conversion fail, which forces the fallback. Converter 3 goes
// straight to JPX.
TEST_F(OpenRawTest, JpegRouteAndFallback) {
    ZENTAVO_TESTDATA_FILE(source, "raw/bad/truncated_pentax_k3ii_lens_gps.pef");
    // Each route ends with the preview; 1 and 2 try the converters first.
    for (int converter : {3, 2, 1}) {
        resetSettings();
        param[kParamConverter] = converter;
        saveSettings();
        const fs::path raw = test::copyInto(source, raws_.path());
        HostRun run = open(raw);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_TRUE(mentions(run, "(with JPX)"));
        // The expected value depends on the round: for 3 neither converter may be mentioned, for 2
        // and 1 both must be. Whichever is chosen, the other one is tried too before JPX takes
        // over.
        EXPECT_EQ(mentions(run, "(with ZVC)"), converter != 3) << converter << ": " << run.err;
        EXPECT_EQ(mentions(run, "(with ADC)"), converter != 3) << converter << ": " << run.err;
        // The small size, equal in all three rounds, shows that the document is the preview and
        // not a converted raw image.
        EXPECT_TRUE(mentions(run, "size=160x120")) << run.out;
        // Reports leftovers by name instead of just checking for an empty list.
        for (const std::string& name : cacheFiles())
            ADD_FAILURE() << "left in the cache: " << name;
    }
}

TEST_F(OpenRawTest, ListedCameraAndPicturesGoToCameraRawUnconverted) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_d30.crw");
    const fs::path raw = test::copyInto(source, raws_.path());
    HostRun run = open(raw);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_FALSE(mentions(run, "Converting"));
    // The document carries the raw file's own name, not that of a converted .dng.
    EXPECT_TRUE(mentions(run, "name=\"canon_eos_d30.crw\""));
    // The document is a TIFF: opened as it is, whatever the converter choice.
    param[kParamConverter] = 2;
    saveSettings();
    // Reads the document written by the first run, which is why that run's exit status is asserted
    // above.
    HostRun picture = open(out_ / "canon_eos_d30.tif");
    EXPECT_EQ(picture.exitStatus, 0) << picture.err;
    EXPECT_FALSE(mentions(picture, "Converting"));
}

TEST_F(OpenRawTest, SwitchedOffPluginPassesCallsToCameraRawFromTheSecondCall) {
    ZENTAVO_TESTDATA_FILE(source, "raw/kodak_c330_yrgb_headerless.raw");
    const fs::path raw = test::copyInto(source, raws_.path());
    zentavoActive = 0;
    saveSettings();
    HostRun run = open(raw);
    // The failure is the evidence that the call was passed on: with the plug-in active the same
    // raw file is converted and opens, as in the first test.
    EXPECT_NE(run.exitStatus, 0) << "Camera Raw cannot read the raw file itself";
    EXPECT_TRUE(mentions(run, "Analyzing")) << "the first call is handled as active";
    EXPECT_FALSE(mentions(run, "Converting"));
}

TEST_F(OpenRawTest, CancelInCameraRawLeavesNothingBehind) {
    ZENTAVO_TESTDATA_FILE(source, "raw/kodak_c330_yrgb_headerless.raw");
    const fs::path raw = test::copyInto(source, raws_.path());
    const fs::path script = raws_ / "script.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before the host starts.
    std::ofstream(script) << "camera-raw cancel\n";
    // An explicit list replaces the default extra options, so --play has to be repeated here.
    HostRun run = open(raw, {"--play", "--script", script.string()});
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_TRUE(mentions(run, "cancelled by the user")) << run.err;
    // Cancelling must clear the cache just as a successful open does.
    EXPECT_TRUE(cacheFiles().empty());
}

TEST_F(OpenRawTest, GermanHostShowsGermanTexts) {
    ZENTAVO_TESTDATA_FILE(source, "raw/kodak_c330_yrgb_headerless.raw");
    const fs::path raw = test::copyInto(source, raws_.path());
    HostRun run = open(raw, {"--play", "--language", "de"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(mentions(run, "Zentavo: Analysiere kodak_c330_yrgb_headerless.raw"));
    // The newline right after the file name pins the end of the message: unlike the English text,
    // this one has no "(with ...)" part.
    EXPECT_TRUE(mentions(run, "Zentavo: Konvertiere kodak_c330_yrgb_headerless.raw\n"));
    EXPECT_TRUE(mentions(run, "Zentavo: Oeffne kodak_c330_yrgb_headerless.raw"));
}

TEST_F(OpenRawTest, WithoutPlayTheMainDialogGatesTheOpen) {
    ZENTAVO_TESTDATA_FILE(source, "raw/kodak_c330_yrgb_headerless.raw");
    const fs::path raw = test::copyInto(source, raws_.path());
    const fs::path cancel = raws_ / "cancel.txt";
    std::ofstream(cancel) << "dialog Dialog_Zentavo click 2\n";
    // No --play and the main dialog not switched off: the user cancels it.
    HostRun run = open(raw, {"--script", cancel.string()});
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_TRUE(mentions(run, "dialog shown: Dialog_Zentavo")) << run.err;
    EXPECT_FALSE(mentions(run, "Converting"));
    // With the main dialog switched off the open goes ahead without it.
    param[kParamHideMainDialog] = 1;
    saveSettings();
    // The same cancelling script is passed again on purpose: if the dialog still appeared, the
    // script would cancel it and the run would fail.
    HostRun hidden = open(raw, {"--script", cancel.string()});
    EXPECT_EQ(hidden.exitStatus, 0) << hidden.err;
    EXPECT_FALSE(mentions(hidden, "dialog shown")) << hidden.err;
    EXPECT_TRUE(mentions(hidden, "Converting"));
}

TEST_F(OpenRawTest, AltBringsBackTheSwitchedOffMainDialogAndSmartObjectIsAsked) {
    ZENTAVO_TESTDATA_FILE(source, "raw/kodak_c330_yrgb_headerless.raw");
    const fs::path raw = test::copyInto(source, raws_.path());
    param[kParamHideMainDialog] = 1;
    // Has no bearing on the cancelled run; the second run reports it as "smart=yes".
    param[kParamSmartObject] = 1;
    saveSettings();
    const fs::path cancel = raws_ / "cancel.txt";
    std::ofstream(cancel) << "dialog Dialog_Zentavo click 2\n";
    // Alt held: the main dialog is due again, and the user cancels it.
    HostRun alt = open(raw, {"--alt", "--script", cancel.string()});
    EXPECT_NE(alt.exitStatus, 0);
    EXPECT_TRUE(mentions(alt, "dialog shown: Dialog_Zentavo")) << alt.err;
    EXPECT_FALSE(mentions(alt, "Converting"));
    // The empty list drops the default --play, so the saved setting alone keeps the dialog away.
    // The settings file is unchanged since the run with --alt, which leaves the key as the reason
    // the dialog appeared there.
    HostRun plain = open(raw, {});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    EXPECT_FALSE(mentions(plain, "dialog shown")) << plain.err;
    EXPECT_TRUE(mentions(plain, "smart=yes")) << plain.out;
}

} // namespace

// What the host shows of an open holds the plug-in's steps, not Qt's remarks
// about the headless platform or a missing XDG_RUNTIME_DIR; each route that
// appears in a progress text is named in words once.
TEST_F(OpenRawTest, TheLogNamesEachRouteOnceAndHoldsNoPlatformNoise) {
    param[kParamConverter] = 2;
    saveSettings();
    const fs::path first = test::makeUnlistedCameraRaw(raws_.path(), "first");
    const fs::path second = test::makeUnlistedCameraRaw(raws_.path(), "second");
    const HostRun run =
        test::runHost({"--root", rootFolder().string(), "--out", out_.path().string(), "open",
                       first.string(), second.string()},
                      home_.path(), {"/usr/bin/env", "-u", "XDG_RUNTIME_DIR"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(mentions(run, "Zentavo: Converting first.lmr (with ZVC)\n")) << run.err;
    EXPECT_TRUE(mentions(run, "Zentavo: Converting second.lmr (with ZVC)\n")) << run.err;
    const std::string named = "Zentavo: ZVC is the Zentavo Converter\n";
    const size_t at = run.err.find(named);
    EXPECT_NE(at, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(named, at + 1), std::string::npos) << run.err;
    EXPECT_FALSE(mentions(run, "(with ADC)"));
    for (const char* noise : {"This plugin does not support", "XDG_RUNTIME_DIR"})
        EXPECT_FALSE(mentions(run, noise)) << run.err;
}
