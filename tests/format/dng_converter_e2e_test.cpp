// The installed DNG Converter stand-in found, checked and run the way the
// format plug-in does it.
#include "alert_recorder.h"
#include "format/dng_converter.h"
#include "format/settings.h"
#include "os/scripted_user.h"
#include "os/session.h"
#include "os/system_root.h"
#include "shared/host_identity.h"
#include "standin_root.h"
#include "support/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <libraw/libraw.h>
#include <string>

using namespace zentavo;
namespace fs = std::filesystem;
using zentavo::test::TempDir;

namespace {

// Only the two questions, at index 2 and 3, have text. Short words let the tests compare whole
// alerts; the download hint can stay empty because the script here answers No.
const char* const kCatalogue[18] = {"", "", "missing?", "too old?", "", "", "", "", "",
                                    "", "", "",         "",         "", "", "", "", ""};

class InstalledDngConverter : public ::testing::Test {
  protected:
    // System root, script, converter state and settings are all global, so each is put back for
    // the next test.
    void TearDown() override {
        os::setSystemRoot("/");
        os::setScript({});
        resetDngConverterState();
        resetSettings();
    }

    // Called by each test rather than from SetUp because the installed version varies. The
    // converter state is reset after the root changes, so that a path found under an earlier root
    // is forgotten. System 10.12.6 makes 11.4 the oldest version that passes without a question.
    void useRoot(const test::RootOptions& options) {
        test::makeSystemRoot(root.path(), options);
        os::setSystemRoot(root.path().string());
        resetDngConverterState();
        resetSettings();
        isPhotoshop = false; // Elements is always asked
        isElements = true;
        hostVersion = 15;
        os::setOperatingSystemVersion("Version 10.12.6 (Build 16G29)");
    }

    TempDir root, work;
};

// LibRaw's view of a written DNG: whether it opens, and its colour filter pattern.
struct DngFacts {
    // A file that does not open leaves this false. filters is 0 for a picture without a colour
    // mosaic, so it tells a linear DNG from one that keeps the sensor pattern.
    bool opened = false;
    std::string make;
    unsigned filters = 0;
};
// Opening reads only the metadata, which is enough here; the pixels are not unpacked.
DngFacts readDng(const fs::path& path) {
    LibRaw raw;
    DngFacts facts;
    facts.opened = raw.open_file(path.c_str()) == LIBRAW_SUCCESS;
    facts.make = raw.imgdata.idata.make;
    facts.filters = raw.imgdata.idata.filters;
    return facts;
}

} // namespace

TEST_F(InstalledDngConverter, ConvertsARawFileIntoTheOutputFolder) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_d30.crw");
    useRoot({});
    // This has to come before runDngConverter: it finds the application and stores
    // dngConverterPath, which the run relies on.
    checkDngConverter(false, kCatalogue);
    ASSERT_EQ(fs::path(dngConverterPath), test::dngConverterApp(root.path()));

    // Blanks and quotes in the folder and the file name stay part of the paths.
    const fs::path rawFolder = work / "my \"raw\" files";
    fs::create_directories(rawFolder);
    const fs::path raw = rawFolder / "it's a photo.crw";
    fs::copy_file(test::copyInto(source, work.path()), raw);
    const fs::path out = work / "out; folder";
    fs::create_directories(out);
    const std::string folder = out.string() + "/";

    EXPECT_TRUE(runDngConverter(raw.c_str(), folder.c_str()));
    const DngFacts mosaic = readDng(out / "it's a photo.dng");
    EXPECT_TRUE(mosaic.opened);
    EXPECT_EQ(mosaic.make, "Canon");
    EXPECT_NE(mosaic.filters, 0u) << "the default keeps the mosaic";

    // The second run writes the same name, so a leftover file could pass for its output.
    fs::remove(out / "it's a photo.dng");
    // Level 0 is the custom level, the one at which the linear setting is passed on; with a fixed
    // level it would have no effect.
    setting[kSettingDngCompatibility] = 0;
    setting[kSettingDngLinear] = 1;
    EXPECT_TRUE(runDngConverter(raw.c_str(), folder.c_str()));
    const DngFacts linear = readDng(out / "it's a photo.dng");
    EXPECT_TRUE(linear.opened);
    EXPECT_EQ(linear.filters, 0u) << "-l writes a demosaiced DNG";
}

// The content is a JPEG under a raw file's name. Failure has to show in the return value and leave
// no DNG behind that a later search could pick up.
TEST_F(InstalledDngConverter, AFileItCannotReadFailsWithoutOutput) {
    ZENTAVO_TESTDATA_FILE(source, "raw/bad/jpeg_named_nikon_d70s.nef");
    useRoot({});
    checkDngConverter(false, kCatalogue);
    const fs::path raw = test::copyInto(source, work.path());
    const std::string folder = work.path().string() + "/";
    EXPECT_FALSE(runDngConverter(raw.c_str(), folder.c_str()));
    EXPECT_FALSE(fs::exists(work / "jpeg_named_nikon_d70s.dng"));
}

TEST_F(InstalledDngConverter, TheInstalledVersionDecidesTheQuestion) {
    struct Case {
        test::RootOptions options;
        std::string expectedQuestion;
    } cases[] = {
        {{}, ""}, // the build installs a current one
        {{"11.4.0", true, true}, ""},
        {{"11.3.1", true, true}, "too old?"},
        {{std::nullopt, false, true}, "missing?"},
    };
    for (const Case& c : cases) {
        // Clears the previous row's application; otherwise the row without a converter would still
        // find one.
        fs::remove_all(root.path());
        useRoot(c.options);
        // Created anew in each round, so every row starts with an empty list.
        test::AlertRecorder alerts;
        os::setScript({"alert No"});
        checkDngConverter(false, kCatalogue);
        const std::vector<std::string> expected =
            c.expectedQuestion.empty()
                ? std::vector<std::string>{}
                : std::vector<std::string>{c.expectedQuestion + " | Zentavo"};
        EXPECT_EQ(alerts.texts, expected) << c.options.dngConverterVersion.value_or("build's");
        // The path depends on whether a converter is installed, not on its age: 11.3.1 raises the
        // question but is still stored.
        EXPECT_EQ(std::string(dngConverterPath).empty(), !c.options.withDngConverter);
    }
}
