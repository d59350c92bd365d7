// The Camera Raw stand-in behind zentavo-host: a format plug-in that passes
// every call on to the Camera Raw of the running host, from the system root.
#include "host_runner.h"
#include "mkraw/mkraw.h"
#include "standin_root.h"
#include "support/test_support.h"

#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace zentavo::test;

namespace {

// Runs the host against a fresh system root for each test. The root, HOME, input files and output
// each have their own temporary folder, so written documents do not mix with samples.
class CameraRawHost : public ::testing::Test {
  protected:
    // The root must be filled before host() is called, because the host is started with this
    // folder as its --root.
    void SetUp() override { makeSystemRoot(root_.path()); }

    // Writes a small DNG of 120 by 80 pixels into the work folder and returns its path. Samples in
    // one test need different names, as they share that folder.
    fs::path sample(const std::string& name = "SAMPLE.dng") {
        zentavo::mkraw::DngOptions options;
        options.make = "Lumetra";
        options.model = "LX-1";
        const fs::path path = work_ / name;
        zentavo::mkraw::writeDng(path, zentavo::mkraw::makeChart(120, 80), options);
        return path;
    }

    HostRun host(std::vector<std::string> arguments) {
        const std::vector<std::string> common{"--root",    root_.path().string(),
                                              "--plugins", forwardingPluginFolder().string(),
                                              "--out",     out_.path().string()};
        // The shared options go in front because the tests' own arguments end with a command and
        // its files: {"open", "A.dng"} becomes --root, --plugins and --out with their values, then
        // open A.dng. The parameter is a copy, so the caller's list is unchanged.
        arguments.insert(arguments.begin(), common.begin(), common.end());
        return runHost(arguments, home_.path());
    }

    TempDir root_, home_, work_, out_;
};

} // namespace

TEST_F(CameraRawHost, ADngOpensAsADocument) {
    const HostRun run = host({"--play", "open", sample().string()});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // The size comes from the chart that sample() draws.
    EXPECT_NE(run.out.find("name=\"SAMPLE.dng\" size=120x80 depth=16 planes=3 smart=no"),
              std::string::npos)
        << run.out << run.err;
    // The document is saved under the sample's name with the extension replaced.
    EXPECT_TRUE(fs::exists(out_ / "SAMPLE.tif")) << run.out;
}

TEST_F(CameraRawHost, EveryHostVersionFindsItsCameraRaw) {
    const fs::path dng = sample();
    struct Case {
        // Four words in a fixed order: the trace below reads the host name at index 1 and the
        // version at index 3, as in "photoshop 10".
        std::vector<std::string> identity;
        bool opens;
    } cases[] = {
        {{"--host", "photoshop", "--version", "10"}, true},
        {{"--host", "photoshop", "--version", "13"}, true},
        {{"--host", "photoshop", "--version", "24"}, true},
        {{"--host", "elements", "--version", "6"}, true},
        {{"--host", "elements", "--version", "8"}, true},
        {{"--host", "elements", "--version", "9"}, true},
        {{"--host", "elements", "--version", "23"}, true},
        {{"--host", "elements", "--version", "7"}, false}, // no Camera Raw folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identity[1] + " " + c.identity[3]);
        std::vector<std::string> arguments = c.identity;
        // The identity options come first, then the command and its file, the same order that
        // host() keeps for its own options.
        arguments.insert(arguments.end(), {"open", dng.string()});
        const HostRun run = host(arguments);
        EXPECT_EQ(run.exitStatus, c.opens ? 0 : 1) << run.err;
    }
}

TEST_F(CameraRawHost, AnUnlistedCamerasRawFileIsRefused) {
    ZENTAVO_TESTDATA_FILE(kodak, "raw/kodak_c330_yrgb_headerless.raw");
    // Works on a copy in the work folder, so the shared test data is not opened directly.
    const HostRun run = host({"open", copyInto(kodak, work_.path()).string()});
    EXPECT_EQ(run.exitStatus, 1);
    // Status 1 would fit other failures as well, so the result code in the error output shows
    // which one it was.
    EXPECT_NE(run.err.find("result -30501"), std::string::npos) << run.err;
}

TEST_F(CameraRawHost, TheMultiFileDialogChoosesTheDocuments) {
    const fs::path script = work_ / "script.txt";
    // The numbers after multi choose files in command-line order: 1 0 1 takes A, leaves out B and
    // takes C.
    std::ofstream(script) << "camera-raw multi 1 0 1\ncamera-raw ok smart\n";
    const HostRun run = host({"--script", script.string(), "open", sample("A.dng").string(),
                              sample("B.dng").string(), sample("C.dng").string()});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("name=\"A.dng\""), std::string::npos) << run.out;
    // The name must be absent here, so the comparison is for equality with npos, the reverse of
    // its neighbours.
    EXPECT_EQ(run.out.find("name=\"B.dng\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("name=\"C.dng\""), std::string::npos) << run.out;
    // The chosen files show no dialog of their own: the second answer is left.
    EXPECT_EQ(run.out.find("smart=yes"), std::string::npos) << run.out;
}
