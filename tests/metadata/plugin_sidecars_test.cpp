/*
 * Exercises the sidecar functions that take their folders, options and host from process-wide
 * state rather than from arguments: HOME, the param table and the host identity globals. A fixture
 * redirects HOME and builds the cache and photo folders below it. The tests then send a sidecar to
 * the cache and back, turn param entries into options, and write a sidecar for a raw file. That
 * last path depends on its order: the converter has to identify the file first, because the lens
 * query and the writer use what it found.
 */
#include "converter/pipeline/converter.h"
#include "format/settings.h"
#include "metadata/converter_lens.h"
#include "metadata/plugin_sidecars.h"
#include "metadata/xmp_sidecar.h"
#include "shared/host_identity.h"
#include "support/test_support.h"
#include "xmp_reader.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace zentavo {
namespace {

namespace fs = std::filesystem;

// The user's folders of the platform live in a private HOME for the test.
class PluginSidecars : public testing::Test {
  protected:
    PluginSidecars() {
        if (const char* home = std::getenv("HOME"))
            savedHome = home;
        ::setenv("HOME", folder.path().c_str(), 1);
        // Created up front, as the tests write into both folders directly.
        fs::create_directories(cache);
        fs::create_directories(photos);
        resetSettings();
    }
    ~PluginSidecars() override {
        ::setenv("HOME", savedHome.c_str(), 1);
        // The param table is global, so options set by one test must not reach the next.
        resetSettings();
    }

    test::TempDir folder;
    std::string savedHome;
    // Initialised from folder, which therefore has to be declared before it.
    fs::path cache = folder / "Documents" / "Zentavo";
    fs::path photos = folder / "photos";
};

TEST_F(PluginSidecars, RoundTripThroughTheUsersCacheFolder) {
    const fs::path raw = photos / "DSC_0001.NEF";
    std::ofstream(photos / "DSC_0001.xmp") << test::cameraRawSidecar("NEF", "0.00");
    copyXMPFileToTemp(raw.c_str(), true);
    ASSERT_TRUE(fs::exists(cache / "DSC_0001.xmp"));

    // What Camera Raw leaves beside the converted DNG in the cache folder.
    std::ofstream(cache / "DSC_0001.xmp", std::ios::trunc)
        << test::cameraRawSidecar("DNG", "+1.00");
    // The cached sidecar replaces the one beside the raw file: the exposure becomes +1.00, while
    // the extension DNG is turned back into the raw file's NEF.
    ASSERT_TRUE(returnSidecar(raw.c_str(), cache.string() + "/", false));
    EXPECT_FALSE(fs::exists(cache / "DSC_0001.xmp"));
    bool parsed = false;
    auto xmp = test::readXmpWithExiv2(photos / "DSC_0001.xmp", parsed);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(xmp["Xmp.photoshop.SidecarForExtension"], "NEF");
    EXPECT_EQ(xmp["Xmp.crs.Exposure2012"], "+1.00");
}

TEST_F(PluginSidecars, OptionsComeFromTheOpenOptions) {
    param[kParamCameraRawEffects] = 1;
    param[kParamLensCorrection] = 0;
    param[kParamRemoveChromaticAberration] = 7; // a hand-edited file: any non-zero is on
    const SidecarOptions options = currentSidecarOptions();
    EXPECT_TRUE(options.cameraRawEffects);
    EXPECT_FALSE(options.lensCorrection);
    EXPECT_TRUE(options.removeChromaticAberration);
}

// The whole road of a raw file's sidecar: the converter identifies the file,
// the sidecar beside it names camera and lens.
TEST_F(PluginSidecars, SidecarOfTheFileTheConverterIdentified) {
    ZENTAVO_TESTDATA_FILE(source, "raw/bad/truncated_pentax_k3ii_lens_gps.pef");
    const fs::path raw = test::copyInto(source, photos);
    ASSERT_GT(converter::zentavoConverterIdentify(raw.c_str()), 0);

    LensStuff lens{};
    getLensStuff(lens);
    EXPECT_EQ(lens.lensId, 0x08F2u);
    EXPECT_EQ(lens.focalLength35, 75);
    EXPECT_STREQ(lens.model, "PENTAX K-3 II");

    // Host identity is global too; Photoshop 13 is a host for which a sidecar is written.
    isPhotoshop = true;
    isElements = false;
    hostVersion = 13;
    param[kParamCameraRawEffects] = 1;
    param[kParamRemoveChromaticAberration] = 1;
    writeXMP(raw.c_str());
    // Put back right after the write, since the fixture resets the settings but not the host
    // version.
    hostVersion = 0;

    bool parsed = false;
    auto xmp = test::readXmpWithExiv2(fs::path(raw).replace_extension(".xmp"), parsed);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(xmp["Xmp.tiff.Make"], "RICOH IMAGING COMPANY, LTD.");
    EXPECT_EQ(xmp["Xmp.tiff.Model"], "PENTAX K-3 II");
    // The lens id 0x08F2 is shown as its two bytes in decimal: 0x08 is 8 and 0xF2 is 242.
    EXPECT_EQ(xmp["Xmp.aux.LensID"], "8 242");
    EXPECT_EQ(xmp["Xmp.exif.FocalLengthIn35mmFilm"], "75");
    EXPECT_EQ(xmp["Xmp.crs.AutoLateralCA"], "1");
    // This test leaves kParamLensCorrection as resetSettings set it, and without that option the
    // flag is left out rather than written as 0.
    EXPECT_EQ(xmp.count("Xmp.crs.LensProfileEnable"), 0u);
}

} // namespace
} // namespace zentavo
