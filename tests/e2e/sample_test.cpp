// The main job: a camera raw file of a camera Camera Raw does not list is
// refused by Camera Raw, taken on by the plug-in, converted by the Zentavo
// Converter into a linear DNG, and opened by Camera Raw; the document is
// that DNG as Camera Raw renders it.
#include "format/settings.h"
#include "open_fixture.h"
#include "support/tiff_image.h"

#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;
using namespace zentavo;
using zentavo::test::filesIn;
using zentavo::test::HostRun;
using zentavo::test::mentions;

namespace {

class SampleTest : public test::OpenRawTest {
  protected:
    // Opens `raw` with the Zentavo Converter keeping its DNG beside the raw
    // file, then that DNG alone through Camera Raw: both documents must have
    // the same pixels.
    void expectDocumentIsTheConvertersDngAsCameraRawRendersIt(const fs::path& raw) {
        param[kParamConverter] = 2;
        setting[kSettingTiffCachePolicy] = 2;
        saveSettings();
        const HostRun run = open(raw);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const std::string stem = raw.stem().string();
        const fs::path dng = raws_ / (stem + ".dng");
        ASSERT_TRUE(fs::exists(dng)) << "kept beside the raw file";
        const test::TiffImage viaPlugin = test::readTiffImage(out_ / (stem + ".tif"));

        // Camera Raw on its own, through a plug-in that only forwards.
        test::TempDir out2;
        const HostRun direct = test::runHost({"--root", rootFolder().string(), "--plugins",
                                              test::forwardingPluginFolder().string(), "--out",
                                              out2.path().string(), "--play", "open", dng.string()},
                                             home_.path());
        ASSERT_EQ(direct.exitStatus, 0) << direct.err;
        const test::TiffImage viaCameraRaw = test::readTiffImage(out2 / (stem + ".tif"));
        ASSERT_FALSE(viaPlugin.pixels.empty());
        EXPECT_EQ(viaPlugin.width, viaCameraRaw.width);
        EXPECT_EQ(viaPlugin.height, viaCameraRaw.height);
        EXPECT_TRUE(viaPlugin.pixels == viaCameraRaw.pixels) << "the pixels differ";
    }
};

TEST_F(SampleTest, RefusedByCameraRawConvertedByTheZentavoConverterAndOpened) {
    const fs::path raw = test::makeUnlistedCameraRaw(raws_.path());
    param[kParamConverter] = 2;
    param[kParamLensCorrection] = 1; // asks for the sidecar with camera and lens
    saveSettings();
    const HostRun run = open(raw);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(mentions(run, "camera-raw: selector 17 file \"sample.lmr\" result -30501"))
        << run.err;
    EXPECT_TRUE(mentions(run, "Zentavo: Converting sample.lmr (with ZVC)")) << run.err;
    EXPECT_FALSE(mentions(run, "(with ADC)"));
    EXPECT_TRUE(mentions(run, "camera-raw: selector 2 file \"sample.dng\" result 0"))
        << "Camera Raw opens the converted DNG: " << run.err;
    EXPECT_TRUE(mentions(run, "size=600x400 depth=16")) << run.out;
    EXPECT_TRUE(fs::exists(out_ / "sample.tif"));

    EXPECT_TRUE(cacheFiles().empty()) << "left in the cache: " << cacheFiles().size();
    EXPECT_EQ(filesIn(raws_.path()), (std::set<std::string>{"sample.lmr", "sample.xmp"}));
    // The sidecar names the camera and lens, carries Camera Raw's settings
    // saved on the DNG and is the raw file's own again.
    const std::string sidecar = test::readWholeFile(raws_ / "sample.xmp");
    for (const char* item :
         {"tiff:Make=\"Lumetra\"", "tiff:Model=\"LX-1\"", "aux:Lens=\"Lumetra 18-55mm F3.5-5.6\"",
          "crs:HasSettings=\"True\"", "photoshop:SidecarForExtension=\"lmr\""})
        EXPECT_NE(sidecar.find(item), std::string::npos) << item << " in\n" << sidecar;
}

TEST_F(SampleTest, DocumentIsTheConvertersDngAsCameraRawRendersIt) {
    expectDocumentIsTheConvertersDngAsCameraRawRendersIt(test::makeUnlistedCameraRaw(raws_.path()));
}

TEST_F(SampleTest, RealCameraFileIsTheConvertersDngAsCameraRawRendersIt) {
    ZENTAVO_TESTDATA_FILE(source, "raw/kodak_c330_yrgb_headerless.raw");
    expectDocumentIsTheConvertersDngAsCameraRawRendersIt(copy(source));
}

} // namespace
