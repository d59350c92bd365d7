#include "format/settings.h"
#include "metadata/plugin_sidecars.h"
#include "support/test_support.h"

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
        fs::create_directories(cache);
        fs::create_directories(photos);
        resetSettings();
    }
    ~PluginSidecars() override {
        ::setenv("HOME", savedHome.c_str(), 1);
        resetSettings();
    }

    test::TempDir folder;
    std::string savedHome;
    fs::path cache = folder / "Documents" / "Zentavo";
    fs::path photos = folder / "photos";
};

TEST_F(PluginSidecars, RoundTripThroughTheUsersCacheFolder) {
    const fs::path raw = photos / "DSC_0001.NEF";
    std::ofstream(photos / "DSC_0001.xmp")
        << "<x photoshop:SidecarForExtension=\"NEF\" crs:Exposure2012=\"0\"/>";
    copyXMPFileToTemp(raw.c_str(), true);
    ASSERT_TRUE(fs::exists(cache / "DSC_0001.xmp"));

    // What Camera Raw leaves beside the converted DNG in the cache folder.
    std::ofstream(cache / "DSC_0001.xmp", std::ios::trunc)
        << "<x photoshop:SidecarForExtension=\"DNG\" crs:Exposure2012=\"+1.00\"/>";
    moveXMPFile(raw.c_str());
    EXPECT_FALSE(fs::exists(cache / "DSC_0001.xmp"));
    EXPECT_EQ(test::readWholeFile(photos / "DSC_0001.xmp"),
              "<x photoshop:SidecarForExtension=\"NEF\" crs:Exposure2012=\"+1.00\"/>");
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

} // namespace
} // namespace zentavo
