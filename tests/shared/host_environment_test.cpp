/*
 * Checks how the host, its language and its folders are worked out, by faking what the system
 * reports. runAsHost installs a main bundle and lets getHostApp read it; the system root, HOME and
 * menu titles are redirected in the same way. The detected values are globals that outlive a test,
 * so the check of their initial state comes first. The fixtures restore HOME, and GermanHost the
 * root as well, but the bundle and the menu titles stay as the last test left them.
 */
#include "os/bundles.h"
#include "os/session.h"
#include "os/system_root.h"
#include "shared/host_folders.h"
#include "shared/host_identity.h"
#include "shared/mac_roman.h"
#include "support/test_support.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace zentavo;
using zentavo::test::TempDir;

// Setting the bundle alone changes nothing in the globals; getHostApp has to run again to refresh
// them.
void runAsHost(const std::string& bundlePath, const std::string& name, const std::string& version) {
    os::setMainBundle(
        {bundlePath, {{"CFBundleName", name}, {"CFBundleShortVersionString", version}}});
    getHostApp();
}

// The path starts out filled, so a getter that appends, or writes nothing, is caught.
std::string cameraRawPath() {
    std::string path = "left over";
    getCameraRawPluginPath(path, isPhotoshop, isElements, hostVersion);
    return path;
}

const std::string kPlugIns = "/Library/Application Support/Adobe/Plug-Ins/";

// Holds only while no test in the same process has called getHostApp, so it must stay ahead of
// those that do.
TEST(HostIdentity, IsPhotoshopUntilDetected) {
    EXPECT_EQ(hostVersion, 0);
    EXPECT_TRUE(isPhotoshop);
    EXPECT_FALSE(isElements);
}

// One row of the detection table: the two bundle strings going in, then the expected results.
// cameraRawFolder is the part between "Plug-Ins/" and "/File Formats", empty when the host has no
// folder of its own.
struct HostCase {
    const char* bundleName;
    const char* shortVersion;
    const char* name;
    int32_t version;
    std::string cameraRawFolder;
};

// Only the leading number of the version counts: "13.0.6" gives 13 and "beta" gives 0. "elements"
// is found in either letter case. Elements 6 and 8 share the folders CS3 and CS4, while Elements
// 11 has its own.
TEST(HostIdentity, NameVersionAndCameraRawPluginOfEachHost) {
    const HostCase cases[] = {
        {"Adobe Photoshop Elements 11", "11.0", "Elements", 11, "Elements 11"},
        {"Photoshop elements Editor", "7.0.1", "Elements", 7, ""},
        {"Adobe Photoshop Elements", "6.0", "Elements", 6, "CS3"},
        {"Adobe Photoshop Elements", "8.0", "Elements", 8, "CS4"},
        {"Adobe Photoshop Elements", "5.0", "Elements", 5, ""},
        {"Adobe Photoshop CS6", "13.0.6", "Photoshop", 13, "CS6"},
        {"Adobe Photoshop CC 2019", "20.0.4", "Photoshop", 20, "CC"},
        {"Adobe Photoshop CS3", "10.0", "Photoshop", 10, "CS3"},
        {"Adobe Photoshop", "9.0", "Photoshop", 9, ""},
        {"Adobe Photoshop", "beta", "Photoshop", 0, ""},
    };
    for (const HostCase& c : cases) {
        SCOPED_TRACE(std::string(c.bundleName) + " " + c.shortVersion);
        // Runs with the bundle of the previous case still in place; the result is 1 whichever host
        // is found.
        EXPECT_EQ(getHostApp(), 1);
        runAsHost("/Applications/Host/Host.app", c.bundleName, c.shortVersion);
        EXPECT_STREQ(hostName, c.name);
        EXPECT_EQ(hostVersion, c.version);
        EXPECT_EQ(isElements, std::string(c.name) == "Elements");
        EXPECT_EQ(isPhotoshop, !isElements);
        // With an empty folder the expected path holds a double slash, "Plug-Ins//File Formats".
        EXPECT_EQ(cameraRawPath(),
                  kPlugIns + c.cameraRawFolder + "/File Formats/Camera Raw.plugin");
    }
    std::string path;
    // With both flags false, version 13 does not lead to CS6; the path is that of a host without a
    // folder.
    getCameraRawPluginPath(path, false, false, 13);
    EXPECT_EQ(path, kPlugIns + "/File Formats/Camera Raw.plugin");
}

TEST(HostIdentity, TheCameraRawPluginLiesUnderTheSystemRoot) {
    runAsHost("/Applications/Host/Host.app", "Adobe Photoshop Elements", "11.0");
    os::setSystemRoot("/tmp/a root");
    EXPECT_EQ(cameraRawPath(),
              "/tmp/a root" + kPlugIns + "Elements 11/File Formats/Camera Raw.plugin");
    // No fixture resets the root here, and later tests would search under the wrong one.
    os::setSystemRoot("/");
}

TEST(HostIdentity, LanguageIndexOfTheEditMenu) {
    // Titles must match exactly. The lower-case "edit" and the unlisted "Muokkaa" both fall back
    // to 0, the index of English.
    const std::pair<const char*, int32_t> cases[] = {
        {"Edit", 0}, {"Bearbeiten", 1}, {"Redigera", 11}, {"編輯", 14}, {"Muokkaa", 0}, {"edit", 0},
    };
    for (const auto& [title, index] : cases) {
        os::setMainMenuTitles({"Photoshop", "File", title, "Image"});
        EXPECT_EQ(getHostLanguageIndex(), index) << title;
        // Index 0 also stands for unlisted titles, so the way back gives "Edit" for them and not
        // the title that went in.
        EXPECT_STREQ(editMenuTitle(index), index ? title : "Edit");
    }
    // Without a third menu there is no title to compare, which also counts as English.
    os::setMainMenuTitles({"Photoshop", "File"});
    EXPECT_EQ(getHostLanguageIndex(), 0);
}

// A host installed under a temporary system root with a temporary HOME.
class GermanHost : public testing::Test {
  protected:
    void SetUp() override {
        // Copied into a string because the pointer from getenv may not survive the setenv below;
        // the check is there because it is null when HOME is unset.
        savedHome_ = getenv("HOME") ? getenv("HOME") : "";
        setenv("HOME", home_.path().c_str(), 1);
        os::setSystemRoot(root_.path().string());
        // Each test starts with an English menu; one that needs a German menu sets it itself.
        os::setMainMenuTitles({"Photoshop", "File", "Edit"});
    }
    void TearDown() override {
        setenv("HOME", savedHome_.c_str(), 1);
        os::setSystemRoot("/");
    }

    // Places the bundle directly in hostFolder, so files created under that folder are the ones
    // the language check looks at.
    void host(const char* name, const char* version) {
        runAsHost((hostFolder() / "Host.app").string(), name, version);
    }
    fs::path hostFolder() const { return root_ / "Applications/Host"; }
    // Only the existence of the file matters; its content is a filler.
    static void touch(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
    void installLocaleFile() { touch(hostFolder() / "Locales/de_DE/Support Files/tw10428.dat"); }

    TempDir root_, home_;
    std::string savedHome_;
};

// Elements 6 ignores the locale file beside the host. An empty de_DE folder under the system root
// is enough.
TEST_F(GermanHost, Elements6LooksForItsLocaleFolderUnderTheRoot) {
    host("Adobe Photoshop Elements", "6.0");
    installLocaleFile(); // not the rule for Elements 6
    EXPECT_FALSE(isHostGerman());
    fs::create_directories(
        root_ / "Library/Application Support/Adobe/Photoshop Elements/6.0/Locales/de_DE");
    EXPECT_TRUE(isHostGerman());
}

// The deciding file lies under HOME, not under the system root, and the locale file beside the
// host does not count.
TEST_F(GermanHost, PhotoshopCS3LooksForItsGermanPluginCacheInTheUsersLibrary) {
    host("Adobe Photoshop CS3", "10.0.1");
    installLocaleFile();
    EXPECT_FALSE(isHostGerman());
    touch(home_ / "Library/Preferences/Adobe Photoshop CS3 Settings/Zusatzmodul-Cache.psp");
    EXPECT_TRUE(isHostGerman());
}

// The menu stays "Edit" throughout, which shows that these versions are judged without it.
// Together with the next test this pins the borders: Photoshop 11 and Elements 10 are older,
// Photoshop 12 and Elements 11 newer.
TEST_F(GermanHost, OlderHostsNeedOnlyTheLocaleFileInTheHostFolder) {
    for (const auto& [name, version] : {std::pair{"Adobe Photoshop CS4", "11.0"},
                                        std::pair{"Adobe Photoshop Elements", "10.0"}}) {
        host(name, version);
        // Removes the locale file of the previous pass, which would make the first check fail. A
        // folder that does not exist yet is no error.
        fs::remove_all(hostFolder());
        EXPECT_FALSE(isHostGerman()) << name;
        installLocaleFile();
        EXPECT_TRUE(isHostGerman()) << name;
    }
}

// Tries each condition alone: the German menu without the file, then the file with an English
// menu. Only both together give German.
TEST_F(GermanHost, NewerHostsNeedTheGermanEditMenuAndTheLocaleFile) {
    for (const auto& [name, version] :
         {std::pair{"Adobe Photoshop CS5", "12.0"}, std::pair{"Adobe Photoshop CC", "20.0"},
          std::pair{"Adobe Photoshop Elements", "11.0"}}) {
        host(name, version);
        fs::remove_all(hostFolder());
        os::setMainMenuTitles({"Photoshop", "File", "Bearbeiten"});
        EXPECT_FALSE(isHostGerman()) << name;
        installLocaleFile();
        EXPECT_TRUE(isHostGerman()) << name;
        os::setMainMenuTitles({"Photoshop", "File", "Edit"});
        EXPECT_FALSE(isHostGerman()) << name;
    }
}

// Saves and restores HOME only; each test sets the value it needs.
class Folders : public testing::Test {
  protected:
    void SetUp() override { savedHome_ = getenv("HOME") ? getenv("HOME") : ""; }
    void TearDown() override { setenv("HOME", savedHome_.c_str(), 1); }
    std::string savedHome_;
};

TEST_F(Folders, TemporaryAndPreferencesFolders) {
    TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    char path[512];
    GetTempPath(sizeof path, path);
    EXPECT_EQ(std::string(path), home.path().string() + "/Documents/");
    getPluginPrefsPath(path);
    const std::string prefs = home.path().string() + "/Library/Preferences/CobaltHarbour/Zentavo/";
    EXPECT_EQ(std::string(path), prefs);
    // Asking for the path creates nothing; the folder appears only with CreatePluginPrefsFolder,
    // missing parents included.
    EXPECT_FALSE(fs::exists(prefs));
    CreatePluginPrefsFolder();
    EXPECT_TRUE(fs::is_directory(prefs));
}

TEST_F(Folders, PathsThatDoNotFitTheirBufferOrEncodingAreEmpty) {
    setenv("HOME", "/home/jürgen", 1);
    char path[512];
    GetTempPath(sizeof path, path);
    EXPECT_EQ(std::string(path), "/home/jürgen/Documents/"); // UTF-8 is fine here
    // A path that does not fit comes back empty and not cut short, so a caller cannot end up in a
    // wrong folder.
    GetTempPath(23, path);                                   // one byte short for the terminator
    EXPECT_STREQ(path, "");
    getPluginPrefsPath(path); // UTF-8 too: the settings of such a user are kept
    EXPECT_EQ(std::string(path), "/home/jürgen/Library/Preferences/CobaltHarbour/Zentavo/");
    // HOME alone is 601 bytes, more than the 512 of the buffer. The function is given no size, so
    // it has to keep to a limit of its own.
    setenv("HOME", ("/" + std::string(600, 'a')).c_str(), 1);
    getPluginPrefsPath(path);
    EXPECT_STREQ(path, "");
    CreatePluginPrefsFolder(); // nothing to create, and no crash
}

TEST_F(Folders, HostFolderIsTheFolderOfTheHostBundleInAscii) {
    char path[512];
    // The slash at the end must not count as a path component, or the result would be the bundle
    // itself. The folder comes back without a slash at its end.
    os::setMainBundle({"/Applications/Adobe Photoshop CS6/Adobe Photoshop CS6.app/", {}});
    getHostPath(path);
    EXPECT_STREQ(path, "/Applications/Adobe Photoshop CS6");
    os::setMainBundle({"/Programme/Photoshop Ü/Photoshop.app", {}});
    getHostPath(path);
    EXPECT_STREQ(path, "");
}

TEST_F(Folders, ResourcesFolderOfTheLoadedBundleInMacRoman) {
    char path[64];
    // Filled with 'x' so that the check sees all 64 bytes cleared, not just the first. It must
    // come before registerBundle, as it covers the case where the bundle is not found.
    std::memset(path, 'x', sizeof path);
    CreateRsrcFolderName(path, sizeof path);
    EXPECT_EQ(std::string(path, sizeof path), std::string(sizeof path, '\0'));

    os::registerBundle({"/Plug-Ins/Zentavo ü/Zentavo.plugin",
                        {{"CFBundleIdentifier", "com.CobaltHarbour.Zentavo"}}});
    CreateRsrcFolderName(path, sizeof path);
    // The two UTF-8 bytes of "ü" become the single Mac Roman byte 0x9F.
    EXPECT_STREQ(path, "/Plug-Ins/Zentavo \x9F/Zentavo.plugin/Contents/Resources/");
    CreateRsrcFolderName(path, 20);
    EXPECT_STREQ(path, "");
}

// One character that cannot be converted, or one malformed sequence, refuses the whole string;
// there is no partial result.
TEST(MacRoman, ConvertsWhatTheEncodingHasAndRefusesTheRest) {
    EXPECT_EQ(utf8ToMacRoman("plain/ascii"), "plain/ascii");
    EXPECT_EQ(utf8ToMacRoman("Ä€ﬂ"), "\x80\xDB\xDF");
    EXPECT_FALSE(utf8ToMacRoman("Łódź"));     // not in Mac Roman
    EXPECT_FALSE(utf8ToMacRoman("\xC3"));     // cut sequence
    EXPECT_FALSE(utf8ToMacRoman("\xC0\xAF")); // overlong "/"
}

} // namespace
