/*
 * Checks the search for applications by bundle identifier under a replaceable system root, and the
 * handling of requests to open files and addresses. makeApp writes small application folders and
 * RootGuard points the process-wide root at them for one test. Open requests are judged by their
 * return value and by the lines they leave on standard error.
 */
#include "os/property_list.h"
#include "os/system_root.h"
#include "os/workspace.h"
#include "support/test_support.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace zentavo::os;
using zentavo::test::TempDir;

void makeApp(const fs::path& app, const std::string& identifier) {
    fs::create_directories(app / "Contents/MacOS");
    writePropertyList((app / "Contents/Info.plist").string(),
                      {{"CFBundleIdentifier", identifier}, {"CFBundleVersion", "13.2"}});
}

// Puts the root back even when an ASSERT leaves the test early. It is declared after the TempDir
// and so destroyed before it, which means the root does not outlast its folder.
struct RootGuard {
    explicit RootGuard(const fs::path& root) { setSystemRoot(root.string()); }
    ~RootGuard() { setSystemRoot("/"); }
};

TEST(Workspace, FindsApplicationsByIdentifierUnderTheRoot) {
    TempDir root;
    RootGuard guard(root.path());
    EXPECT_FALSE(applicationPathForIdentifier("com.adobe.DNGConverter"));
    makeApp(root / "Applications/Other.app", "com.example.Other");
    // One folder deeper than the other application, so the search has to go into subfolders.
    makeApp(root / "Applications/Adobe/Adobe DNG Converter.app", "com.adobe.DNGConverter");
    fs::create_directories(root / "Applications/Broken.app/Contents");
    // An unreadable property list must be passed over without ending the search for the others.
    std::ofstream(root / "Applications/Broken.app/Contents/Info.plist") << "<plist>";

    const auto found = applicationPathForIdentifier("com.adobe.DNGConverter");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (root / "Applications/Adobe/Adobe DNG Converter.app").string());
    EXPECT_FALSE(applicationPathForIdentifier("com.adobe.Missing"));
}

TEST(Workspace, OpenRequestsAreRecordedButNotCarriedOutInABatchRun) {
    TempDir dir;
    std::ofstream(dir / "Manual.pdf") << "%PDF";
    testing::internal::CaptureStderr();
    EXPECT_TRUE(openFile((dir / "Manual.pdf").string()));
    EXPECT_TRUE(openAddress("https://example.com/go/dng_converter_mac"));
    // A missing file is refused and logged as an error, so true means that the request was
    // accepted, not that a viewer ran.
    EXPECT_FALSE(openFile((dir / "missing.pdf").string()));
    EXPECT_FALSE(openAddress(""));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("workspace: open file " + (dir / "Manual.pdf").string() + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("workspace: open address https://example.com/go/dng_converter_mac\n"),
              std::string::npos);
    EXPECT_NE(log.find("cannot open file"), std::string::npos);
}

} // namespace
