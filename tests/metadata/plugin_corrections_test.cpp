// The correction list in the user's preferences folder and the converter's
// lookup into it.
#include "converter/pipeline/hooks.h"
#include "metadata/plugin_corrections.h"
#include "metadata/raw_correction.h"
#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace zentavo {
namespace {

namespace fs = std::filesystem;

// Points HOME at a temporary folder for the length of a test, so the list path is resolved there
// and not in the user's real preferences.
class PluginCorrections : public testing::Test {
  protected:
    PluginCorrections() {
        if (const char* home = std::getenv("HOME"))
            savedHome = home;
        ::setenv("HOME", folder.path().c_str(), 1);
        // The list is a global that reading appends to, so entries left by an earlier test would
        // shift the sizes and indices checked here.
        rawCorrection.clear();
        char path[512];
        // Asked for after HOME is redirected, because the path is built from it.
        getCorrectionFilePath(path);
        listFile = path;
    }
    ~PluginCorrections() override {
        ::setenv("HOME", savedHome.c_str(), 1);
        // The lookup, the list and the converter's correction values outlive the fixture; without
        // these resets a later test would still find this camera.
        converter::setRawCorrectionLookup(nullptr);
        rawCorrection.clear();
        resetRawCorrection();
    }

    test::TempDir folder;
    std::string savedHome;
    fs::path listFile;
};

TEST_F(PluginCorrections, ListFileLiesInThePreferencesFolder) {
    EXPECT_EQ(listFile, folder / "Library" / "Preferences" / "CobaltHarbour" / "Zentavo" /
                            "ZentavoCorrection.ini");
    EXPECT_FALSE(readCorrectionFile()); // no file yet: an empty list
    EXPECT_TRUE(rawCorrection.empty());
    rawCorrection.push_back({"Canon", "Canon EOS D30", 13, {2, 4, 6, 8}, 0});
    EXPECT_FALSE(writeCorrectionFile()); // the folder does not exist
    fs::create_directories(listFile.parent_path());
    ASSERT_TRUE(writeCorrectionFile());
    rawCorrection.clear();
    ASSERT_TRUE(readCorrectionFile());
    ASSERT_EQ(rawCorrection.size(), 1u);
    EXPECT_EQ(rawCorrection[0].cropMargins[3], 8);
}

TEST_F(PluginCorrections, ConverterLooksTheCameraUpInTheList) {
    fs::create_directories(listFile.parent_path());
    // Line order is header, entry count, make, model, bad colour fix, four margins, four-colour
    // flag; the second margin, 4, is therefore zentavo_CropMargins[1].
    std::ofstream(listFile) << "Zentavo2.0\n1\nCanon\nCanon EOS D30\n13\n2\n4\n6\n8\n1\n";
    ASSERT_TRUE(readCorrectionFile());
    installRawCorrectionLookup();

    ASSERT_TRUE(converter::getRawCorrection("Canon", "Canon EOS D30"));
    EXPECT_EQ(converter::zentavo_BadColorFix, 13);
    EXPECT_EQ(converter::zentavo_CropMargins[1], 4);
    EXPECT_EQ(converter::zentavo_FourColorSensor, 1);
    // The idle values differ by field: -1 for the colour fix and margins, 0 for the four-colour
    // flag.
    resetRawCorrection();
    EXPECT_EQ(converter::zentavo_BadColorFix, -1);
    EXPECT_EQ(converter::zentavo_CropMargins[1], -1);
    EXPECT_EQ(converter::zentavo_FourColorSensor, 0);
    // The model must equal the whole listed text, so leaving out "Canon " misses.
    EXPECT_FALSE(converter::getRawCorrection("Canon", "EOS D30"));
}

} // namespace
} // namespace zentavo
