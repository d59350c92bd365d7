#include "host_runner.h"
#include "support/test_support.h"
#include "support/tiff_image.h"
#include "test_plugin/test_image.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zentavo::test::HostRun;
using zentavo::test::runHost;
using zentavo::test::TempDir;

// The selectors the test plug-in saw, in order.
std::vector<int> selectorsSeen(const std::string& err) {
    // `atoi` stops at the first character that isn't a digit, so the rest of the log line doesn't
    // matter. Searching on from `at + 1` finds the next marker without matching the same one
    // again.
    const std::string marker = "test-plugin: selector ";
    std::vector<int> selectors;
    for (size_t at = err.find(marker); at != std::string::npos; at = err.find(marker, at + 1))
        selectors.push_back(std::atoi(err.c_str() + at + marker.size()));
    return selectors;
}

// `rfind` with position 0 can match only at the start of the line, so other output that mentions a
// document further in is left out.
std::vector<std::string> documentLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);)
        if (line.rfind("document ", 0) == 0)
            lines.push_back(line);
    return lines;
}

// Checks that the TIFF holds the test plug-in's image.
void expectTestImage(const fs::path& path, int width, int height) {
    // An ASSERT that fails in this helper returns from the helper only; the calling test carries
    // on with its next check.
    const auto image = zentavo::test::readTiffImage(path);
    ASSERT_TRUE(image.opened) << path;
    EXPECT_EQ(image.width, uint32_t(width));
    EXPECT_EQ(image.height, uint32_t(height));
    EXPECT_EQ(image.bits, 16);
    ASSERT_EQ(image.samples, 3);
    // The loops below index by width, height and three samples, so the buffer size has to be
    // settled before they run.
    ASSERT_EQ(image.pixels.size(), size_t(width) * height * 3);
    // Counting gives one failure for a wrong image, where a check per sample could print 9216 of
    // them for 64x48.
    int mismatches = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                mismatches +=
                    image.sample(x, y, c) != zentavo::test::testImageSample(x, y, c, width, height);
    EXPECT_EQ(mismatches, 0);
}

// Googletest builds a new fixture for each test, so files and output from one test can't reach
// another. Within a test, repeated `open` calls share the same three folders.
class HostE2E : public testing::Test {
  protected:
    fs::path file(const std::string& name, const std::string& content) {
        const fs::path path = work_ / name;
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before the host starts.
        std::ofstream(path) << content;
        return path;
    }
    // The name is fixed, so a second call in the same test replaces the first script.
    fs::path script(const std::string& content) { return file("script.txt", content); }

    // Puts the general options before the command word, and the files and `--out` after it. The
    // extra `options` follow `--root` and `--plugins`, so they too belong to the general part.
    HostRun open(std::vector<std::string> files, std::vector<std::string> options = {}) {
        std::vector<std::string> arguments{"--root", root_.path().string(), "--plugins",
                                           ZENTAVO_TEST_BUNDLES_DIR};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("open");
        arguments.insert(arguments.end(), files.begin(), files.end());
        arguments.insert(arguments.end(), {"--out", out().string()});
        return runHost(arguments, home_.path());
    }
    fs::path out() const { return work_.path() / "out"; }

    // `root_` is passed as `--root`, `home_` goes to `runHost`, and `work_` holds the inputs, the
    // script and the output folder.
    TempDir root_, home_, work_;
};

TEST_F(HostE2E, OneFileGoesThroughTheWholeSequenceAndBecomesADocument) {
    const auto raw = file("IMG_0001.ztst", "ZTST 64 48\n");
    const HostRun run = open({raw.string()}, {"--play"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // 17 comes once per file offered, 1 to 4 once per document opened, and 25 once at the end of
    // the run. The other tests here vary this pattern.
    EXPECT_EQ(selectorsSeen(run.err), (std::vector<int>{17, 1, 2, 3, 4, 25}));
    const auto tiff = out() / "IMG_0001.tif";
    // Comparing the whole list also proves that no second document was reported.
    EXPECT_EQ(
        documentLines(run.out),
        (std::vector<std::string>{"document name=\"IMG_0001.ztst\" size=64x48 depth=16 planes=3 "
                                  "smart=no tiff=\"" +
                                  tiff.string() + "\""}));
    expectTestImage(tiff, 64, 48);
    EXPECT_NE(run.err.find("context host=Photoshop version=20 german=0 play=1 alt=0"),
              std::string::npos)
        << run.err;
}

TEST_F(HostE2E, SeveralFilesGoThroughTheMultiFileCallAndTheUsersChoice) {
    const auto a = file("a.ztst", "ZTST 16 8\n");
    const auto bad = file("notes.txt", "not an image\n");
    const auto b = file("b.ztst", "ZTST 12 6\n");
    const auto c = file("c.ztst", "ZTST 10 4 smart\n");
    // The three digits after `multi` answer for the readable files in order: a yes, b no, c yes.
    // notes.txt was refused earlier and takes no digit. The `ok` line then serves the dialog for
    // a.ztst, which leaves none for c.ztst.
    const HostRun run =
        open({a.string(), bad.string(), b.string(), c.string()},
             {"--script", script("camera-raw multi 1 0 1\ncamera-raw ok\n").string()});
    // One refused file among several doesn't make the run fail, as long as something was opened.
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // All four files are probed with 17 before the single 23, and only a and c then go through 1
    // to 4.
    EXPECT_EQ(selectorsSeen(run.err),
              (std::vector<int>{17, 17, 17, 17, 23, 1, 2, 3, 4, 1, 2, 3, 4, 25}));
    const auto lines = documentLines(run.out);
    // This must be an ASSERT, since the lines below index `lines[0]` and `lines[1]`.
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_NE(lines[0].find("name=\"a.ztst\" size=16x8 depth=16 planes=3 smart=no"),
              std::string::npos);
    EXPECT_NE(lines[1].find("name=\"c.ztst\" size=10x4 depth=16 planes=3 smart=yes"),
              std::string::npos);
    EXPECT_NE(run.err.find("notes.txt not opened: the plug-in cannot read this file"),
              std::string::npos);
    expectTestImage(out() / "a.tif", 16, 8);
    expectTestImage(out() / "c.tif", 10, 4);
    EXPECT_FALSE(fs::exists(out() / "b.tif"));
    // the second dialog had no answer left
    EXPECT_NE(run.err.find("no answer for camera-raw dialog: pressing default button OK"),
              std::string::npos);
}

TEST_F(HostE2E, ARefusedFileOpensNothing) {
    const HostRun run = open({file("notes.txt", "text\n").string()});
    EXPECT_EQ(run.exitStatus, 1);
    // After the refusal 1 to 4 are left out, but the closing 25 still arrives.
    EXPECT_EQ(selectorsSeen(run.err), (std::vector<int>{17, 25}));
    EXPECT_NE(run.err.find("nothing was opened"), std::string::npos);
    EXPECT_TRUE(documentLines(run.out).empty());
}

TEST_F(HostE2E, CancelInTheDialogOpensNothing) {
    const auto raw = file("IMG.ztst", "ZTST 8 8\n");
    const HostRun run = open({raw.string()}, {"--script", script("camera-raw cancel\n").string()});
    EXPECT_EQ(run.exitStatus, 1);
    // The cancel takes effect after 2, so 3 and 4 are never sent, while 25 still ends the run.
    EXPECT_EQ(selectorsSeen(run.err), (std::vector<int>{17, 1, 2, 25}));
    EXPECT_NE(run.err.find("IMG.ztst not opened: cancelled by the user"), std::string::npos);
    EXPECT_FALSE(fs::exists(out() / "IMG.tif"));
}

TEST_F(HostE2E, IdentityModifiersAndSystemVersionReachThePlugin) {
    const auto raw = file("IMG.ztst", "ZTST 4 4\n");
    // The system version is a single argument despite its spaces, and -7 has to be taken as the
    // value of `--pass-through`, not as another option.
    const HostRun run =
        open({raw.string()}, {"--host", "elements", "--version", "11", "--alt", "--os-version",
                              "Version 10.12.6 (Build 16G29)", "--pass-through", "-7"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("context host=Elements version=11 german=0 play=0 alt=1 "
                           "os=\"Version 10.12.6 (Build 16G29)\" pass=-7"),
              std::string::npos)
        << run.err;
}

TEST_F(HostE2E, AGermanHostIsRecognisedByItsMenuAndLocaleFiles) {
    const auto raw = file("IMG.ztst", "ZTST 4 4\n");
    for (const auto& [host, version] : {std::pair{"photoshop", "20"}, std::pair{"photoshop", "10"},
                                        std::pair{"elements", "6"}, std::pair{"elements", "9"}}) {
        const std::vector<std::string> identity{"--host", host, "--version", version};
        auto german = identity;
        german.insert(german.end(), {"--language", "de"});
        const HostRun de = open({raw.string()}, german);
        EXPECT_NE(de.err.find("german=1"), std::string::npos) << host << version << de.err;
        // This run uses the same `root_` right after the German one, so nothing left there may
        // make it report German. Leaving out `--language` is what selects the non-German case.
        const HostRun en = open({raw.string()}, identity);
        EXPECT_NE(en.err.find("german=0"), std::string::npos) << host << version << en.err;
    }
}

TEST_F(HostE2E, AboutCallsSelectorZero) {
    const HostRun run =
        runHost({"--root", root_.path().string(), "--plugins", ZENTAVO_TEST_BUNDLES_DIR, "about"},
                home_.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // No 17 appears, because `about` works without an input file.
    EXPECT_EQ(selectorsSeen(run.err), (std::vector<int>{0, 25}));
}

TEST_F(HostE2E, BadInputGivesClearErrors) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    const fs::path fake = work_ / "plugins/Fake.plugin/Contents/MacOS";
    fs::create_directories(fake);
    std::ofstream(fake / "Fake") << "not a library";
    std::ofstream(fake.parent_path() / "Info.plist")
        << "<plist><dict><key>CFBundleExecutable</key><string>Fake</string></dict></plist>";
    const std::string missing = (work_ / "missing.cr2").string();
    const Case cases[] = {
        {{"--plugins", ZENTAVO_TEST_BUNDLES_DIR, "open", missing}, 1, missing + ": no such file"},
        {{"--frobnicate", "open", missing}, 2, "unknown option --frobnicate"},
        {{"--version", "x", "about"}, 2, "--version takes"},
        {{"--pass-through", "1x", "about"}, 2, "--pass-through takes a 32-bit whole number"},
        {{"--language", "xx", "about"}, 2, "unknown language \"xx\""},
        {{"open"}, 2, "open needs at least one file"},
        {{"--plugins", ZENTAVO_TEST_BROKEN_BUNDLES_DIR, "about"},
         1,
         "NoEntry.plugin has no entry point"},
        {{"--plugins", (work_ / "plugins").string(), "about"}, 1, "Fake.plugin cannot be loaded"},
        {{"--plugins", (work_ / "none").string(), "about"}, 1, "cannot read the plug-ins folder"},
        {{"--script", (work_ / "none.txt").string(), "about"}, 2, "cannot read the script"},
        {{"--out"}, 2, "--out needs a value"},
        {{"--out", fake.string() + "/Fake", "about"}, 1, fake.string() + "/Fake is not a folder"},
        {{"-x", "about"}, 2, "unknown command \"-x\""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--root", root_.path().string()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const HostRun run = runHost(arguments, home_.path());
        EXPECT_EQ(run.exitStatus, c.status) << c.message << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // A usage error: one line naming it, then the way to the usage text.
        if (c.status == 2) {
            EXPECT_EQ(run.err, "zentavo-host: " + run.err.substr(14, run.err.find('\n') - 14) +
                                   "\nTry 'zentavo-host --help'\n");
        }
    }
}

// --help and -h print the usage on standard output and do nothing else.
TEST_F(HostE2E, HelpPrintsTheUsage) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"--alt", "open", "-h"}}) {
        const HostRun run = runHost(arguments, home_.path());
        SCOPED_TRACE(arguments.back());
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.out.rfind("usage: zentavo-host", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("  -h, --help"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
}

// A missing --out folder is made with its parents before any plug-in runs,
// as zentavo-convert makes its own.
TEST_F(HostE2E, TheOutputFolderIsMadeBeforeAnythingRuns) {
    const fs::path out = work_ / "new" / "deeper";
    const HostRun run = runHost({"--root", root_.path().string(), "--plugins",
                                 (work_ / "none").string(), "--out", out.string(), "about"},
                                home_.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("cannot read the plug-ins folder"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_directory(out));
}

} // namespace
