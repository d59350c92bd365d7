// The host asked to quit (SIGTERM, Ctrl-C) while the plug-in converts: the
// conversion is cancelled, no other route is tried, the open ends and the
// session ends as at any quit, leaving nothing converted behind.
#include "format/settings.h"
#include "open_fixture.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;
using namespace zentavo;
using zentavo::test::filesIn;
using zentavo::test::HostRun;
using zentavo::test::makeUnlistedCameraRaw;
using zentavo::test::mentions;
using zentavo::test::OpenRawTest;

TEST_F(OpenRawTest, QuittingDuringAConversionCancelsIt) {
    param[kParamConverter] = 2; // the DNG Converter would be the fallback
    saveSettings();
    // Large enough to be still converting when the signal arrives.
    const fs::path raw = makeUnlistedCameraRaw(raws_.path(), "sample", 3000, 2000);
    for (const int signal : {SIGTERM, SIGINT}) {
        const HostRun run =
            test::runHost({"--root", rootFolder().string(), "--out", out_.path().string(), "--play",
                           "open", raw.string()},
                          home_.path(), {"Converting sample.lmr (with ZVC)", signal});
        const std::string which = strsignal(signal);
        EXPECT_EQ(run.exitStatus, 1) << which << ": " << run.err;
        EXPECT_TRUE(mentions(run, raw.string() + ": conversion cancelled")) << which << run.err;
        EXPECT_FALSE(mentions(run, "(with ADC)")) << which << ": " << run.err;
        EXPECT_TRUE(mentions(run, "sample.lmr not opened: the host is quitting")) << which;
        EXPECT_TRUE(mentions(run, "zentavo-host: quit on request")) << which;
        EXPECT_TRUE(filesIn(out_.path()).empty()) << which;
        EXPECT_TRUE(cacheFiles().empty()) << which;
        for (const std::string& name : filesIn(raws_.path()))
            EXPECT_TRUE(name == "sample.lmr" || name == "sample.xmp") << which << ": " << name;
    }
}
