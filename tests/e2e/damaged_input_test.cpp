// Damaged input through the host: a hand-edited correction list whose
// margins reach the end of int.
#include "format/settings.h"
#include "open_fixture.h"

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
        EXPECT_TRUE(mentions(run, documentSize(c.width, c.height)))
            << c.margins << ": " << run.out;
    }
}
