// Damaged input through the host: a raw file that would keep LibRaw busy for
// ever, and a hand-edited correction list whose margins reach the end of int.
#include "format/settings.h"
#include "open_fixture.h"
#include "standin_root.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace zentavo;
using zentavo::test::HostRun;
using zentavo::test::makeUnlistedCameraRaw;
using zentavo::test::mentions;
using zentavo::test::OpenRawTest;

namespace {

std::string documentSize(int width, int height) {
    return "size=" + std::to_string(width) + "x" + std::to_string(height) + " ";
}

} // namespace

// The list as a person may have edited it: margins beyond what the picture
// holds, up to and past INT_MAX, cut nothing on their side; the picture is
// never larger than the camera's.
TEST_F(OpenRawTest, CorrectionMarginsAtTheEndOfIntCutNothingOnTheirSide) {
    struct Case {
        const char* margins; // top, left, right, bottom as the list file holds them
        int width, height;
    } cases[] = {
        {"10 20 30 40", 600 - 20 - 30, 400 - 10 - 40},
        {"0 50 2147483647 0", 600 - 50, 400},
        {"2147483647 2147483647 2147483647 2147483647", 600, 400},
        {"12 6 2147483640 99999999999", 600 - 6, 400 - 12},
    };
    param[kParamConverter] = 2;
    saveSettings();
    const fs::path list = home_ / "Library/Preferences/CobaltHarbour/Zentavo/ZentavoCorrection.ini";
    int folder = 0;
    for (const Case& c : cases) {
        std::string lines = c.margins;
        for (char& ch : lines)
            ch = ch == ' ' ? '\n' : ch;
        std::ofstream(list) << "Zentavo2.0\n1\nLumetra\nLX-1\n0\n" << lines << "\n0\n";
        const fs::path raws = raws_ / std::to_string(++folder);
        fs::create_directories(raws);
        const HostRun run = open(makeUnlistedCameraRaw(raws));
        ASSERT_EQ(run.exitStatus, 0) << c.margins << ": " << run.err;
        EXPECT_TRUE(mentions(run, "(with ZVC)")) << c.margins << ": " << run.err;
        EXPECT_TRUE(mentions(run, documentSize(c.width, c.height))) << c.margins << ": " << run.out;
    }
}

// The converter refuses the file before LibRaw unpacks it; the open goes on
// as after any failed conversion, to the preview the file carries. (The DNG
// Converter stand-in is left out: it is LibRaw too, and would not return.)
TEST_F(OpenRawTest, RawFileThatWouldHangLibRawEndsInItsPreview) {
    ZENTAVO_TESTDATA_FILE(mutant, "raw/bad/mutant_canon_eos_6d_opcode_count_hang.dng");
    test::RootOptions withoutDngConverter;
    withoutDngConverter.withDngConverter = false;
    const fs::path root = root_ / "without-dng-converter";
    test::makeSystemRoot(root, withoutDngConverter);
    param[kParamConverter] = 2;
    saveSettings();
    const fs::path raw = copy(mutant);
    const HostRun run = test::runHost(
        {"--root", root.string(), "--out", out_.path().string(), "--play", "open", raw.string()},
        home_.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(mentions(run, raw.string() + ": corrupt DNG opcode list")) << run.err;
    EXPECT_TRUE(mentions(run, "(with JPX)")) << run.err;
    EXPECT_TRUE(mentions(run, documentSize(1024, 683))) << run.out;
    EXPECT_TRUE(cacheFiles().empty());
}
