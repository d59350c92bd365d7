// The Camera Raw stand-in called through its EntryFM, as the format plug-in
// calls it: what it accepts, what it delivers, its dialogs and sidecars.
#include "entry_driver.h"
#include "mkraw/mkraw.h"
#include "os/scripted_user.h"
#include "standin_root.h"
#include "support/test_support.h"
#include "test_files.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace zentavo::test;
using zentavo::os::pendingAnswers;
using zentavo::os::setScript;

namespace {

// Each test puts files into its own work folder, scripts the user's dialog answers, calls the
// driver and checks the result code, the delivered pixels and the .xmp file beside the image. The
// system root and the loaded driver are made once and shared by the suite, so state inside the
// plug-in can carry over from one call to the next. The script is shared too and is cleared before
// each test. Answers still pending after a call show that no dialog used them.
class CameraRaw : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new TempDir;
        // The root has to be filled before the driver is made, because the driver loads its binary
        // from there.
        makeSystemRoot(root_->path());
        driver_ = new CameraRawDriver(cameraRawBinary(root_->path()));
    }
    static void TearDownTestSuite() {
        // The driver goes first, as its binary lies inside the root.
        delete driver_;
        delete root_;
    }
    void SetUp() override {
        // A failed load is reported here for each test, before a test calls the driver.
        ASSERT_TRUE(driver_->loaded());
        // Drops answers left by an earlier test; the silent mode test, for one, ends with a cancel
        // still pending.
        setScript({});
    }

    // A mosaic DNG of the built-in sample's camera, which no camera list names.
    fs::path sampleDng(const std::string& name = "SAMPLE.dng") {
        zentavo::mkraw::DngOptions options;
        options.make = "Lumetra";
        options.model = "LX-1";
        options.previewSize = 0;
        const fs::path path = work_ / name;
        zentavo::mkraw::writeDng(path, zentavo::mkraw::makeChart(64, 48), options);
        return path;
    }

    static TempDir* root_;
    static CameraRawDriver* driver_;
    TempDir work_;
};

TempDir* CameraRaw::root_ = nullptr;
CameraRawDriver* CameraRaw::driver_ = nullptr;

// A rough brightness measure for telling a real picture from a black one. An image without samples
// gives 0/0, a NaN, and then the greater-than checks of the callers fail as they should.
double meanOf(const Delivered& image) {
    double sum = 0;
    for (uint16_t v : image.samples)
        sum += v;
    return sum / double(image.samples.size());
}

// SAMPLE.dng leads to SAMPLE.xmp. A missing sidecar reads as an empty string, so comparing with ""
// tests that nothing was saved.
std::string sidecarText(const fs::path& image) {
    fs::path sidecar = image;
    sidecar.replace_extension(".xmp");
    return fs::exists(sidecar) ? readWholeFile(sidecar) : std::string();
}

} // namespace

TEST_F(CameraRaw, FilterAcceptsImagesDngsAndListedCamerasOnly) {
    ZENTAVO_TESTDATA_FILE(crw, "raw/canon_eos_d30.crw");
    ZENTAVO_TESTDATA_FILE(kodak, "raw/kodak_c330_yrgb_headerless.raw");
    ZENTAVO_TESTDATA_FILE(linear, "raw/canon_eos_6d_lossy_linear.dng");
    const auto samples = knownSamples(8, 6, 65535);
    writeRgbTiff16(work_ / "layer.tif", 8, 6, samples);
    writeFlatPsd(work_ / "layer.psd", 8, 6, 16, false, samples);
    ASSERT_TRUE(writeEmbeddedJpeg(crw, work_ / "preview.jpg"));
    // Known extensions with foreign content: the name alone must not get a file accepted. Each
    // temporary stream closes at the end of its statement, so the text is on disk before the
    // filter runs.
    std::ofstream(work_ / "notes.cr2") << "not a raw file";
    std::ofstream(work_ / "notes.tif") << "not a TIFF";
    // Creates a file of zero bytes, while missing.dng in the table is never created.
    std::ofstream(work_ / "empty.dng");
    struct Case {
        fs::path file;
        int16_t result;
    } cases[] = {
        {sampleDng(), 0},
        {copyInto(linear, work_.path()), 0},
        {work_ / "layer.tif", 0},
        {work_ / "layer.psd", 0},
        {work_ / "preview.jpg", 0},
        {copyInto(crw, work_.path()), 0},
        {copyInto(kodak, work_.path()), kCameraRawCannotRead},
        {work_ / "notes.cr2", kCameraRawCannotRead},
        {work_ / "notes.tif", kCameraRawCannotRead},
        {work_ / "empty.dng", kCameraRawCannotRead},
        {work_ / "missing.dng", kCameraRawCannotRead},
    };
    for (const Case& c : cases)
        EXPECT_EQ(driver_->filter(c.file), c.result) << c.file.filename();
}

TEST_F(CameraRaw, UnlistedCamerasAreNotOpenedEither) {
    ZENTAVO_TESTDATA_FILE(kodak, "raw/kodak_c330_yrgb_headerless.raw");
    Delivered image;
    EXPECT_EQ(driver_->open(copyInto(kodak, work_.path()), image, true), kCameraRawCannotRead);
    // The refusal has to come before any row is handed over, not just as a final result code.
    EXPECT_EQ(image.rowsDelivered, 0);
}

TEST_F(CameraRaw, RenderedImagesAreOrientedSixteenBitRgb) {
    ZENTAVO_TESTDATA_FILE(crw, "raw/canon_eos_d30.crw");
    Delivered dng, raw;
    ASSERT_EQ(driver_->open(sampleDng(), dng, true), noErr);
    EXPECT_EQ(dng.width, 64);
    EXPECT_EQ(dng.height, 48);
    EXPECT_EQ(dng.planes, 3);
    EXPECT_EQ(dng.depth, 16);
    ASSERT_EQ(driver_->open(copyInto(crw, work_.path()), raw, true), noErr);
    EXPECT_EQ(raw.width, 2176);
    EXPECT_EQ(raw.height, 1448);
    EXPECT_EQ(raw.rowsDelivered, raw.height);
    EXPECT_GT(meanOf(raw), 1000); // a real picture, not black
}

// Flat images must arrive unchanged, so the comparison is exact. The odd size of 9 by 7 would
// reveal padding left in the rows, and the 8-bit file must be reported as 8 bits deep, not widened
// to 16.
TEST_F(CameraRaw, FlatImagesArriveWithTheirOwnPixels) {
    const auto samples16 = knownSamples(9, 7, 65535), samples8 = knownSamples(9, 7, 255);
    writeRgbTiff16(work_ / "layer.tif", 9, 7, samples16);
    writeFlatPsd(work_ / "raw16.psd", 9, 7, 16, false, samples16);
    writeFlatPsd(work_ / "packed8.psd", 9, 7, 8, true, samples8);
    struct Case {
        std::string name;
        int depth;
        const std::vector<uint16_t>& samples;
    } cases[] = {
        {"layer.tif", 16, samples16}, {"raw16.psd", 16, samples16}, {"packed8.psd", 8, samples8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Delivered image;
        ASSERT_EQ(driver_->open(work_ / c.name, image, true), noErr);
        EXPECT_EQ(image.width, 9);
        EXPECT_EQ(image.height, 7);
        EXPECT_EQ(image.planes, 3);
        EXPECT_EQ(image.depth, c.depth);
        EXPECT_TRUE(image.samples == c.samples);
    }
}

TEST_F(CameraRaw, JpegsAreDecodedAsEightBitRgb) {
    ZENTAVO_TESTDATA_FILE(crw, "raw/canon_eos_d30.crw");
    ASSERT_TRUE(writeEmbeddedJpeg(crw, work_ / "preview.jpg"));
    Delivered image;
    ASSERT_EQ(driver_->open(work_ / "preview.jpg", image, true), noErr);
    EXPECT_EQ(image.width, 1440);
    EXPECT_EQ(image.height, 960);
    EXPECT_EQ(image.depth, 8);
    // The limit is on the 8-bit scale, hence 10 here against 1000 for the 16-bit raw picture.
    EXPECT_GT(meanOf(image), 10);
}

TEST_F(CameraRaw, CancelGivesTheUserCancelledResultAndNoImage) {
    const fs::path dng = sampleDng();
    setScript({"camera-raw cancel"});
    Delivered image;
    EXPECT_EQ(driver_->open(dng, image), userCanceledErr);
    EXPECT_EQ(image.rowsDelivered, 0);
    // An empty list proves that the dialog was shown and took the answer.
    EXPECT_TRUE(pendingAnswers().empty());
    EXPECT_EQ(sidecarText(dng), "");
}

TEST_F(CameraRaw, SilentModeShowsNoDialogAndSavesNothing) {
    const fs::path dng = sampleDng();
    // The answer is a trap: had a dialog appeared, it would have used up the cancel and open would
    // have returned userCanceledErr. It must still be pending afterwards.
    setScript({"camera-raw cancel"});
    Delivered image;
    EXPECT_EQ(driver_->open(dng, image, true), noErr);
    EXPECT_EQ(image.rowsDelivered, 48);
    EXPECT_EQ(pendingAnswers().size(), 1u);
    EXPECT_EQ(sidecarText(dng), "");
}

TEST_F(CameraRaw, OkSavesTheSettingsBesideTheFileNamingItsExtension) {
    for (const std::string name : {"IMG_1.dng", "IMG_2.DNG"}) {
        SCOPED_TRACE(name);
        const fs::path dng = sampleDng(name);
        setScript({"camera-raw ok exposure 0.5"});
        Delivered image;
        ASSERT_EQ(driver_->open(dng, image), noErr);
        const std::string text = sidecarText(dng);
        // substr(1) drops the dot and the case is kept, so IMG_2.DNG must be recorded as DNG and
        // IMG_1.dng as dng.
        const std::string extension = fs::path(name).extension().string().substr(1);
        EXPECT_NE(text.find("photoshop:SidecarForExtension=\"" + extension + "\""),
                  std::string::npos)
            << text;
        // The scripted 0.5 is written with a sign and two decimals.
        EXPECT_NE(text.find("crs:Exposure2012=\"+0.50\""), std::string::npos) << text;
        EXPECT_NE(text.find("crs:WhiteBalance=\"As Shot\""), std::string::npos) << text;
    }
}

TEST_F(CameraRaw, TheSidecarsExposureIsAppliedAndItsOtherContentKept) {
    const fs::path dng = sampleDng();
    Delivered plain, brighter;
    // The baseline is rendered before the sidecar exists; afterwards its exposure would be applied
    // here too.
    ASSERT_EQ(driver_->open(dng, plain, true), noErr);
    std::ofstream(work_ / "SAMPLE.xmp")
        << "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n <rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n  <rdf:Description "
           "rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
           "xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\" "
           "xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n   tiff:Make=\"Lumetra\"\n"
           "   aux:Lens=\"Lumetra 18-55mm\"\n   crs:LensProfileEnable=\"1\"\n"
           "   crs:Exposure2012=\"+1.00\">\n  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n";
    // This OK names no exposure, so the +1.00 checked below can only come from the sidecar.
    setScript({"camera-raw ok"});
    ASSERT_EQ(driver_->open(dng, brighter), noErr);
    // One stop doubles linear light, but a power curve of 1/2.4 turns that into a factor of about
    // 1.33 and clipping takes more away, so the limit is looser.
    EXPECT_GT(meanOf(brighter), meanOf(plain) * 1.15);
    const std::string text = sidecarText(dng);
    // The first four entries were in the sidecar already and must survive the rewrite. The last
    // was not and must be added.
    for (const std::string kept :
         {"tiff:Make=\"Lumetra\"", "aux:Lens=\"Lumetra 18-55mm\"", "crs:LensProfileEnable=\"1\"",
          "crs:Exposure2012=\"+1.00\"", "photoshop:SidecarForExtension=\"dng\""})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " in\n" << text;
}

TEST_F(CameraRaw, AnUnreadableSidecarIsLeftAlone) {
    const fs::path dng = sampleDng();
    // Cut off inside an attribute value, so it does not parse as XML. OK would normally save the
    // settings, but here the file must stay byte for byte the same while the image still opens.
    const std::string broken = "<x:xmpmeta><rdf:RDF><rdf:Description crs:Exposure2012=\"+1";
    std::ofstream(work_ / "SAMPLE.xmp") << broken;
    setScript({"camera-raw ok"});
    Delivered image;
    EXPECT_EQ(driver_->open(dng, image), noErr);
    EXPECT_EQ(sidecarText(dng), broken);
}

TEST_F(CameraRaw, SmartObjectsAreFlaggedInTheRecord) {
    const fs::path dng = sampleDng();
    // The flag comes from the dialog in the first two cases. In silent mode there is no dialog,
    // and the caller's own request decides.
    struct Case {
        std::vector<std::string> script;
        bool silent, askedByCaller, expected;
    } cases[] = {
        {{"camera-raw ok smart"}, false, false, true},
        {{"camera-raw ok"}, false, false, false},
        {{}, true, true, true},
    };
    for (const Case& c : cases) {
        setScript(c.script);
        Delivered image;
        bool smart = false;
        ASSERT_EQ(driver_->open(dng, image, c.silent, c.askedByCaller, &smart), noErr);
        EXPECT_EQ(smart, c.expected);
    }
}

TEST_F(CameraRaw, TheMultiFileDialogSetsTheOpenFlags) {
    const std::vector<fs::path> files{sampleDng("A.dng"), sampleDng("B.dng"), sampleDng("C.dng")};
    setScript({"camera-raw multi 1 0 1"});
    std::vector<int32_t> flags;
    ASSERT_EQ(driver_->openSeveral(files, flags), noErr);
    EXPECT_EQ(flags, (std::vector<int32_t>{1, 0, 1}));
    // Only the files chosen with 1 get a sidecar; the second was left out and must have none.
    EXPECT_NE(sidecarText(files[0]), "");
    EXPECT_EQ(sidecarText(files[1]), "");
    EXPECT_NE(sidecarText(files[2]), "");
    // The files chosen in the dialog open without a dialog of their own.
    setScript({"camera-raw cancel"});
    Delivered first;
    // Not a silent call, yet the cancel must stay pending. This relies on the openSeveral call
    // above, which the plug-in has to remember between calls.
    EXPECT_EQ(driver_->open(files[0], first), noErr);
    EXPECT_EQ(pendingAnswers().size(), 1u);
    setScript({"camera-raw cancel"});
    EXPECT_EQ(driver_->openSeveral(files, flags), userCanceledErr);
    setScript({});
    // With no scripted answer the dialog is accepted with all files chosen.
    ASSERT_EQ(driver_->openSeveral(files, flags), noErr);
    EXPECT_EQ(flags, (std::vector<int32_t>{1, 1, 1}));
}

TEST_F(CameraRaw, TheEndOfTheSessionAndTheHostsOwnCallsAreAnsweredWithZero) {
    // make_unique value-initialises the record, and the same one serves all three calls.
    auto record = std::make_unique<FormatRecord>();
    for (int16_t selector : {kSelector24, kSelectorEndSession, kSelector26})
        EXPECT_EQ(driver_->call(selector, *record), noErr) << selector;
}
