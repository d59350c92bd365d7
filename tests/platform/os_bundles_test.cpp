/*
 * Checks how property lists are read, how bundles are described, registered and loaded, and how
 * folders are derived from HOME and the system root. Bundle tests lay out a folder with
 * makeBundle, turn it into a description with readBundle, and only then register or load it. The
 * registry, the main bundle, the system root and HOME belong to the whole process, so the folder
 * tests put their changes back at the end.
 */
#include "os/bundles.h"
#include "os/property_list.h"
#include "os/system_root.h"
#include "os/user_folders.h"
#include "support/test_support.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace zentavo::os;
using zentavo::test::TempDir;

// Writes the folders and Info.plist but no executable; a test that needs one adds it. A failed
// write is recorded by EXPECT_TRUE without stopping the caller.
fs::path makeBundle(const fs::path& at, const PropertyList& info) {
    fs::create_directories(at / "Contents/MacOS");
    fs::create_directories(at / "Contents/Resources");
    EXPECT_TRUE(writePropertyList((at / "Contents/Info.plist").string(), info));
    return at;
}

TEST(PropertyList, ReadsStringsNumbersAndBooleansOfTheTopDictionary) {
    TempDir dir;
    const auto plist = dir / "Info.plist";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read back.
    std::ofstream(plist) << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>com.example.App</string>
  <key>Count</key><integer>12</integer>
  <key>Flag</key><true/>
  <key>Nested</key><dict><key>Inner</key><string>no</string></dict>
  <key>CFBundleVersion</key><string>13.2.1</string>
</dict></plist>)";
    const auto values = readPropertyList(plist.string());
    ASSERT_TRUE(values);
    EXPECT_EQ(values->at("CFBundleIdentifier"), "com.example.App");
    // Values of every tested type come back as text: the integer 12 as "12", and the empty true
    // element as "true".
    EXPECT_EQ(values->at("Count"), "12");
    EXPECT_EQ(values->at("Flag"), "true");
    EXPECT_EQ(values->at("CFBundleVersion"), "13.2.1");
    // Keys inside a nested dictionary must not leak into the top level, where they could replace a
    // key of the same name.
    EXPECT_FALSE(values->count("Inner"));
}

TEST(PropertyList, MissingOrBrokenFilesGiveNothing) {
    TempDir dir;
    EXPECT_FALSE(readPropertyList((dir / "none.plist").string()));
    std::ofstream(dir / "bad.plist") << "<plist><dict><key>A</key>";
    EXPECT_FALSE(readPropertyList((dir / "bad.plist").string()));
    // Unlike the cut-off file above, this one is well-formed XML; it is refused because its top
    // element is an array.
    std::ofstream(dir / "nodict.plist") << "<plist><array/></plist>";
    EXPECT_FALSE(readPropertyList((dir / "nodict.plist").string()));
}

TEST(Bundles, RegisteredBundlesAreFoundByIdentifierWithTheirResources) {
    TempDir dir;
    const auto path =
        makeBundle(dir / "Zentavo.plugin", {{"CFBundleIdentifier", "com.CobaltHarbour.Zentavo"},
                                            {"CFBundleExecutable", "Zentavo"}});
    // The added slash must not survive in bundle->path, or the paths built from it would hold a
    // double slash.
    const auto bundle = readBundle(path.string() + "/");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->path, path.string());
    EXPECT_EQ(bundle->executablePath(), path.string() + "/Contents/MacOS/Zentavo");
    EXPECT_EQ(bundle->resourcesPath(), path.string() + "/Contents/Resources");

    EXPECT_FALSE(bundleWithIdentifier("com.example.Unknown"));
    registerBundle(*bundle);
    const auto found = bundleWithIdentifier("com.CobaltHarbour.Zentavo");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, path.string());
}

TEST(Bundles, LoadingABundleWithoutAUsableExecutableExplainsWhy) {
    TempDir dir;
    const auto path =
        makeBundle(dir / "Broken.plugin", {{"CFBundleIdentifier", "com.example.Broken"}});
    // A bundle that names no executable can still be read; the lack shows only when it is loaded.
    auto bundle = readBundle(path.string());
    ASSERT_TRUE(bundle);
    std::string error;
    EXPECT_EQ(loadBundle(*bundle, error), nullptr);
    EXPECT_NE(error.find("no executable"), std::string::npos) << error;

    std::ofstream(path / "Contents/MacOS/Broken") << "not a library";
    // Cleared so that the message of the first attempt cannot satisfy the check after the second.
    error.clear();
    EXPECT_EQ(loadBundle(*bundle, error), nullptr);
    EXPECT_FALSE(error.empty());
    // Neither reading a bundle nor failing to load it puts it in the registry.
    EXPECT_FALSE(bundleWithIdentifier("com.example.Broken"));
}

TEST(Bundles, TheMainBundleIsWhatTheHostSet) {
    setMainBundle(
        {"/Applications/Adobe Photoshop CS6/Adobe Photoshop CS6.app",
         {{"CFBundleName", "Adobe Photoshop CS6"}, {"CFBundleShortVersionString", "13.0.6"}}});
    EXPECT_EQ(mainBundle().name(), "Adobe Photoshop CS6");
    EXPECT_EQ(mainBundle().value("CFBundleShortVersionString"), "13.0.6");
    EXPECT_EQ(mainBundle().value("Missing"), "");
}

TEST(Folders, UserFoldersFollowHome) {
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string saved = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", "/tmp/someone/", 1);
    // The home folder keeps its trailing slash as given, while the folders below it are joined
    // without doubling it.
    EXPECT_EQ(userHomeFolder(), "/tmp/someone/");
    EXPECT_EQ(userLibraryFolder(), "/tmp/someone/Library");
    EXPECT_EQ(userDocumentsFolder(), "/tmp/someone/Documents");
    setenv("HOME", saved.c_str(), 1);
}

TEST(Folders, SystemLocationsResolveUnderTheRoot) {
    EXPECT_EQ(systemRoot(), "/");
    EXPECT_EQ(systemPath("/Library/Application Support"), "/Library/Application Support");
    setSystemRoot("/tmp/root/");
    EXPECT_EQ(systemRoot(), "/tmp/root");
    // Only the slash at the end of the root is dropped; the double slash inside the path passes
    // through unchanged.
    EXPECT_EQ(systemPath("/Library/Application Support/Adobe/Plug-Ins//File Formats"),
              "/tmp/root/Library/Application Support/Adobe/Plug-Ins//File Formats");
    EXPECT_EQ(systemPath("Applications"), "/tmp/root/Applications");
    // An empty root means "/" again, which also restores the state that the first checks of this
    // test rely on.
    setSystemRoot("");
    EXPECT_EQ(systemRoot(), "/");
}

} // namespace
