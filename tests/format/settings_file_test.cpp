/*
 * Checks which settings file belongs to a given host, version and home folder, and when there is
 * none. HOME and the main bundle have to be set first, because the path depends on both. The
 * values travel through the global param, which tests reset or change between writing and reading
 * to see what the file really gave.
 */
#include "format/ini_file.h"
#include "format/settings.h"
#include "os/bundles.h"
#include "shared/host_identity.h"
#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace zentavo;
using zentavo::test::TempDir;
namespace fs = std::filesystem;

namespace {

void runAsHost(const std::string& name, const std::string& version) {
    // The bundle must be set before getHostApp, which takes the host from it. Version 13.0.6 ends
    // up as 13 in the file name.
    os::setMainBundle({"/Applications/" + name + ".app",
                       {{"CFBundleName", name}, {"CFBundleShortVersionString", version}}});
    getHostApp();
}

// A private home folder for the user, so the real preferences stay untouched.
class SettingsFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // getenv may return null, which a std::string cannot take, and its text may change with
        // the setenv in useHome, so it is copied first.
        if (const char* home = std::getenv("HOME"))
            savedHome_ = home;
        useHome(dir.path());
        resetSettings();
    }
    void TearDown() override {
        setenv("HOME", savedHome_.c_str(), 1);
        resetSettings();
    }

    void useHome(const fs::path& home) {
        setenv("HOME", home.c_str(), 1);
        // This only names the folder; a test that needs it must create it.
        prefs = home / "Library/Preferences/CobaltHarbour/Zentavo";
    }

    TempDir dir;
    fs::path prefs;

  private:
    std::string savedHome_;
};

} // namespace

TEST_F(SettingsFileTest, EachHostAndVersionKeepsItsOwnFile) {
    fs::create_directories(prefs);
    char path[kIniPathSize];

    runAsHost("Adobe Photoshop CS6", "13.0.6");
    ASSERT_EQ(getIniPath(path, true), 1);
    EXPECT_STREQ(path, "ZentavoPhotoshop13.ini");
    ASSERT_EQ(getIniPath(path, false), 1);
    EXPECT_EQ(fs::path(path), prefs / "ZentavoPhotoshop13.ini");
    param[kParamConverter] = 2;
    writeIniFile();

    runAsHost("Adobe Photoshop Elements 11", "11.0");
    ASSERT_EQ(getIniPath(path, true), 1);
    EXPECT_STREQ(path, "ZentavoElements11.ini");
    param[kParamConverter] = 3;
    writeIniFile();

    runAsHost("Adobe Photoshop CS6", "13.0.6");
    // The last value set was 3, so after the reset a 2 can only come from this host's file.
    resetSettings();
    EXPECT_TRUE(readIniFile());
    EXPECT_EQ(param[kParamConverter], 2);

    runAsHost("Adobe Photoshop Elements 11", "11.0");
    resetSettings();
    EXPECT_TRUE(readIniFile());
    EXPECT_EQ(param[kParamConverter], 3);

    runAsHost("Adobe Photoshop Elements 12", "12.0");
    resetSettings();
    EXPECT_FALSE(readIniFile()) << "another version shares nothing";
    EXPECT_EQ(param[kParamConverter], 0);
}

TEST_F(SettingsFileTest, TheHostIsDetectedWhenNotYetKnown) {
    runAsHost("Adobe Photoshop CS5", "12.1");
    // The bundle stays set, so getIniPath can detect the host again; 12.1 gives 12.
    hostVersion = 0;
    char path[kIniPathSize];
    getIniPath(path, true);
    EXPECT_STREQ(path, "ZentavoPhotoshop12.ini");
    EXPECT_EQ(hostVersion, 12);
}

TEST_F(SettingsFileTest, WithoutThePreferencesFolderNothingIsKept) {
    runAsHost("Adobe Photoshop CS6", "13.0.6");
    param[kParamConverter] = 2;
    writeIniFile();
    EXPECT_FALSE(fs::exists(prefs)) << "the folder is not created";
    EXPECT_FALSE(readIniFile());
    EXPECT_EQ(param[kParamConverter], 2);
}

TEST_F(SettingsFileTest, APathTooLongForItsBufferNamesNoFile) {
    // The folder fits the general path buffer, but with the file name it
    // exceeds the settings path; a cut path must not be written to.
    const fs::path home = dir / (std::string(100, 'h') + "/" + std::string(100, 'o'));
    // The two long names take 201 characters, the preferences folders 42, and the file name with
    // its slash 23: 266 before the temporary folder is counted.
    useHome(home);
    fs::create_directories(prefs);
    runAsHost("Adobe Photoshop CS6", "13.0.6");
    char path[kIniPathSize] = "x";
    EXPECT_EQ(getIniPath(path, false), 0);
    EXPECT_STREQ(path, "");
    writeIniFile();
    EXPECT_TRUE(fs::is_empty(prefs));
    EXPECT_FALSE(readIniFile());
}
