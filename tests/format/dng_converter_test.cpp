/*
 * Checks how the plug-in finds Adobe DNG Converter, judges its version, offers a download and runs
 * it with options taken from the settings. Most tests lay out a small application bundle under a
 * temporary system root, run the check with scripted button presses, and then look at three
 * traces: the stored converter path, the recorded alerts and the addresses the workspace was asked
 * to open. The converter state is global and remembers what was already asked, so it must be reset
 * wherever a new session is meant. Actual runs use a shell script in the converter's place that
 * records its arguments.
 */
#include "alert_recorder.h"
#include "format/dng_converter.h"
#include "format/messages.h"
#include "format/settings.h"
#include "os/property_list.h"
#include "os/scripted_user.h"
#include "os/session.h"
#include "os/system_root.h"
#include "shared/host_identity.h"
#include "support/test_support.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zentavo;
namespace fs = std::filesystem;
using zentavo::test::TempDir;

namespace {

using Words = std::vector<std::string>;

// Index 2 is the question for a missing converter, 3 the one for an old one and 14 the hint shown
// after Yes. The other slots are empty, so a wrong index would show up as a wrong alert text.
const char* const kCatalogue[18] = {"", "", "missing?", "too old?", "", "",           "", "", "",
                                    "", "", "",         "",         "", "go install", "", "", ""};

// Lays out an application bundle the workspace finds by its identifier.
fs::path installConverter(const fs::path& root, const std::string& version,
                          const std::string& name = "Adobe DNG Converter.app") {
    // The bundle name may vary, since the lookup goes by the identifier in Info.plist.
    const fs::path app = root / "Applications" / name;
    fs::create_directories(app / "Contents/MacOS");
    os::PropertyList info{{"CFBundleIdentifier", kDngConverterIdentifier}};
    // An empty version leaves the key out altogether, which is the case of a bundle that states
    // none.
    if (!version.empty())
        info["CFBundleVersion"] = version;
    os::writePropertyList((app / "Contents/Info.plist").string(), info);
    return app;
}

// A converter that writes each argument it got on a line of `record`, then
// exits with `status`.
void installRecordingExecutable(const fs::path& app, const fs::path& record, int status) {
    // The executable keeps this name even if the bundle is called something else. printf repeats
    // its format for each argument, and the quoted "$@" keeps blanks inside one argument, so a
    // path that was split would show as extra lines. The record path stands in single quotes and
    // must not contain one itself.
    const fs::path executable = app / "Contents/MacOS/Adobe DNG Converter";
    std::ofstream(executable) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string()
                              << "'\nexit " << status << "\n";
    // The stream above is a temporary, closed at the end of its statement, so the script is
    // complete here. Without the execute bit it could not be started.
    fs::permissions(executable, fs::perms::owner_all);
}

// A file that does not exist gives an empty list, so a converter that did not run shows up as a
// mismatch.
Words linesOf(const fs::path& path) {
    Words lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Starts each test with no converter installed, on a system for which 11.4 is recent enough, and
// with a Photoshop version whose users are asked. Tests change only what they are about.
class DngConverterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        os::setSystemRoot(root.path().string());
        os::setOperatingSystemVersion("Version 10.12.6 (Build 16G29)");
        resetDngConverterState();
        resetSettings();
        isPhotoshop = true;
        isElements = false;
        hostVersion = 13;
        hostLanguage = 0;
    }
    void TearDown() override {
        os::setSystemRoot("/");
        os::setScript({});
        resetDngConverterState();
        resetSettings();
        hostLanguage = 0;
    }

    // Runs the filter-file check for a raw file; what the workspace was asked
    // to open goes to `requests`.
    void check(bool nonRawFile = false) {
        ::testing::internal::CaptureStderr();
        checkDngConverter(nonRawFile, kCatalogue);
        requests += ::testing::internal::GetCapturedStderr();
    }
    // Turns button names into script lines, in the order the alerts will appear: {"Yes", "OK"}
    // becomes "alert Yes" and "alert OK". It replaces whatever script was set before.
    void answer(std::initializer_list<const char*> buttons) {
        Words lines;
        for (const char* button : buttons)
            lines.push_back(std::string("alert ") + button);
        os::setScript(lines);
    }
    // The newline is part of the search text, so an address that merely begins with the wanted one
    // does not match.
    bool requested(const std::string& address) const {
        return requests.find("workspace: open address " + address + "\n") != std::string::npos;
    }

    TempDir root;
    // The recorder registers with the application object in its constructor, so a QApplication
    // must exist before the fixture is built.
    test::AlertRecorder alerts;
    std::string requests;
};

// The options are appended to the caller's list, so starting from an empty one shows exactly what
// is added.
Words optionWords() {
    Words words;
    appendDngConverterOptions(words);
    return words;
}

} // namespace

// A fixed compatibility level gives one -cr word and ignores the four settings after it. Level 0
// is the custom one: {1, 0, 1, 1, 0, 1} gives -p1, then -u instead of -c, -l, -e, and -dng1.1 for
// version 0. Out of range, the preview falls back to -p1, an unknown level adds no word, an
// unknown version adds none either, and any non-zero switch tried counts as on.
TEST_F(DngConverterTest, OptionWordsFollowTheDngSettings) {
    struct Case {
        int32_t preview, compatibility, uncompressed, linear, version, embedRaw;
        Words expected;
    } cases[] = {
        {1, 1, 0, 0, 0, 0, {"-p1", "-cr2.4"}}, // as installed
        {0, 2, 0, 0, 0, 0, {"-p0", "-cr4.1"}},
        {2, 3, 1, 1, 1, 1, {"-p2", "-cr4.6"}}, // single options only for the custom level
        {1, 4, 0, 0, 0, 0, {"-p1", "-cr5.4"}},
        {1, 5, 0, 0, 0, 0, {"-p1", "-cr6.6"}},
        {1, 6, 0, 0, 0, 0, {"-p1", "-cr7.1"}},
        {1, 0, 0, 0, 0, 0, {"-p1", "-c", "-dng1.1"}},
        {1, 0, 1, 0, 1, 0, {"-p1", "-u", "-dng1.3"}},
        {1, 0, 0, 1, 2, 0, {"-p1", "-c", "-l"}}, // DNG 1.4 needs no word
        {1, 0, 1, 1, 0, 1, {"-p1", "-u", "-l", "-e", "-dng1.1"}},
        {0, 0, 0, 0, 2, 1, {"-p0", "-c", "-e"}},
        // Values a hand-edited settings file may hold.
        {3, 1, 0, 0, 0, 0, {"-p1", "-cr2.4"}},
        {-1, 7, 0, 0, 0, 0, {"-p1"}},
        {INT_MIN, -1, 0, 0, 0, 0, {"-p1"}},
        {1, INT_MAX, 1, 1, 1, 1, {"-p1"}},
        {1, INT_MIN, 0, 0, 0, 0, {"-p1"}},
        {1, 0, 7, -1, 3, 9, {"-p1", "-u", "-l", "-e"}},
        {1, 0, 0, 0, -1, 0, {"-p1", "-c"}},
        {1, 0, 0, 0, INT_MAX, 0, {"-p1", "-c"}},
    };
    // No reset is needed between rows, as every row writes all six settings.
    for (const Case& c : cases) {
        setting[kSettingDngPreview] = c.preview;
        setting[kSettingDngCompatibility] = c.compatibility;
        setting[kSettingDngUncompressed] = c.uncompressed;
        setting[kSettingDngLinear] = c.linear;
        setting[kSettingDngVersion] = c.version;
        setting[kSettingDngEmbedRaw] = c.embedRaw;
        EXPECT_EQ(optionWords(), c.expected) << "preview " << c.preview << " compatibility "
                                             << c.compatibility << " version " << c.version;
    }
}

TEST_F(DngConverterTest, RunPassesEachPathAsOneArgumentAndReportsTheExitStatus) {
    const fs::path app = installConverter(root.path(), "13.2");
    const fs::path record = root / "arguments.txt";
    // runDngConverter uses the stored path and does not search by itself, so the application has
    // to be located first.
    locateDngConverter();
    ASSERT_EQ(std::string(dngConverterPath), app.string());
    EXPECT_EQ(dngConverterLaunchPath(), (app / "Contents/MacOS/Adobe DNG Converter").string());

    // Blanks, quotes, a semicolon, $( ) and backticks would each change the command if it went
    // through a shell. They must arrive unchanged.
    const std::string folder = (root / "out put; rm -rf x/").string();
    const std::string raw = (root / "it's \"a\" $(photo) `x`.CR2").string();
    installRecordingExecutable(app, record, 0);
    EXPECT_TRUE(runDngConverter(raw.c_str(), folder.c_str()));
    // The order is fixed: option words first, then -d with the output folder, and the raw file
    // last. -p1 and -cr2.4 come from the default settings.
    EXPECT_EQ(linesOf(record), (Words{"-p1", "-cr2.4", "-d", folder, raw}));

    // The executable still runs and records its arguments; the exit status 3 alone makes the
    // result false.
    installRecordingExecutable(app, record, 3);
    EXPECT_FALSE(runDngConverter(raw.c_str(), folder.c_str()));

    // Resetting empties the stored path although the bundle is still on disk, and the run then
    // fails at once.
    resetDngConverterState();
    EXPECT_FALSE(runDngConverter(raw.c_str(), folder.c_str())) << "nothing installed";
}

// Besides a non-zero status, three other endings must count as failure: a shell that kills itself
// by its own process number and so has no exit status, a program that does not exist, and a
// folder, which cannot be executed.
TEST_F(DngConverterTest, ShellExecuteWaitIsTrueOnlyForExitStatusZero) {
    EXPECT_TRUE(ShellExecuteWait("/bin/true", {}));
    EXPECT_FALSE(ShellExecuteWait("/bin/false", {}));
    EXPECT_FALSE(ShellExecuteWait("/bin/sh", {"-c", "kill -TERM $$"})) << "ended by a signal";
    EXPECT_FALSE(ShellExecuteWait((root / "no such program").string(), {}));
    EXPECT_FALSE(ShellExecuteWait(root.path().string(), {})) << "a folder";
}

// The second word is split at its dots. "10.x.2" gives 10 and 0, as a part that is no number reads
// as 0, and 99999999999 is held at INT_MAX instead of wrapping. If the word is absent, empty or
// has no dot, the answer is 10.5.
TEST_F(DngConverterTest, SystemVersionComesFromTheSecondWord) {
    struct Case {
        const char* text;
        int32_t major, minor;
    } cases[] = {
        {"Version 10.13.6 (Build 17G65)", 10, 13},
        {"Version 10.9 (Build 13A603)", 10, 9},
        {"Version 11.7.10 (Build 20G1427)", 11, 7},
        {"Version 10.x.2", 10, 0},
        {"Version", 10, 5},
        {"", 10, 5},
        {"Version 10", 10, 5},
        {"Version  10.14", 10, 5}, // the second word is empty
        {"Version 99999999999.3", INT_MAX, 3},
    };
    for (const Case& c : cases) {
        os::setOperatingSystemVersion(c.text);
        // Starting at 0 shows that the 10.5 fallback is really written and not left over from the
        // caller.
        int32_t major = 0, minor = 0;
        getMacOSVersion(major, minor);
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
    }
}

// A number that is absent counts as 1, one that is present but unreadable as 0: "13" gives 13.1,
// "12." gives 12.0, "beta.7" gives 0.7 and a bundle without a version 1.1. Anything after the
// second number is dropped.
TEST_F(DngConverterTest, BundleVersionIsItsFirstTwoNumbers) {
    struct Case {
        const char* version;
        int32_t major, minor;
    } cases[] = {
        {"11.4.1.123", 11, 4}, {"9.12", 9, 12}, {"13", 13, 1}, {"", 1, 1},
        {"beta.7", 0, 7},      {"12.", 12, 0},
    };
    for (const Case& c : cases) {
        TempDir folder;
        const fs::path app = installConverter(folder.path(), c.version);
        int32_t major = 0, minor = 0;
        EXPECT_TRUE(getFileVersion(app.c_str(), major, minor)) << c.version;
        EXPECT_EQ(major, c.major) << c.version;
        EXPECT_EQ(minor, c.minor) << c.version;
    }
    // For a missing bundle the function returns false and still overwrites both numbers with 1.
    int32_t major = 0, minor = 0;
    EXPECT_FALSE(getFileVersion((root / "missing.app").c_str(), major, minor));
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 1);
}

// Each system has a minimum version and a download that go together. Only the first two numbers
// count: 9.5.1 is read as 9.5 and is too old on 10.9, where 9.6 is wanted. They compare as
// numbers, major first, so on 10.10 both 9.12 and 10.0 pass while 9.11 does not. System 10.4 has
// no download, and there even 1.0 is not called old.
TEST_F(DngConverterTest, DownloadAndAgeDependOnTheRunningSystem) {
    const std::string images = std::string("https://") + kDngDownloadServer + "/pub/adobe/dng/mac/";
    const std::string page = std::string("https://") + kDngWebServer + "/go/dng_converter_mac";
    struct Case {
        const char* system;
        const char* installed;
        bool tooOld;
        std::string address;
    } cases[] = {
        {"Version 10.4.11 (Build 8S165)", "1.0", false, ""},
        {"Version 10.5.8 (Build 9L31a)", "7.0", true, images + "DNGConverter_7_1.dmg"},
        {"Version 10.5.8 (Build 9L31a)", "7.1", false, images + "DNGConverter_7_1.dmg"},
        {"Version 10.6.8 (Build 10K549)", "8.2.9", true, images + "DNGConverter_8_3.dmg"},
        {"Version 10.7.5 (Build 11G63)", "9.4", true, images + "DNGConverter_9_5_1.dmg"},
        {"Version 10.8.5 (Build 12F45)", "9.5", false, images + "DNGConverter_9_5_1.dmg"},
        {"Version 10.9.5 (Build 13F34)", "9.5.1", true, images + "DNGConverter_9_6_1.dmg"},
        {"Version 10.10.5 (Build 14F27)", "9.11", true, images + "DNGConverter_9_12_1.dmg"},
        {"Version 10.10.5 (Build 14F27)", "9.12", false, images + "DNGConverter_9_12_1.dmg"},
        {"Version 10.10.5 (Build 14F27)", "10.0", false, images + "DNGConverter_9_12_1.dmg"},
        {"Version 10.11.6 (Build 15G31)", "10.4", true, images + "DNGConverter_10_5.dmg"},
        {"Version 10.12.6 (Build 16G29)", "11.3", true, images + "DNGConverter_11_4_1.dmg"},
        {"Version 10.12.6 (Build 16G29)", "11.4", false, images + "DNGConverter_11_4_1.dmg"},
        {"Version 10.13.6 (Build 17G65)", "12.3.9", true, images + "DNGConverter_12_4.dmg"},
        {"Version 10.14.6 (Build 18G84)", "13.1", true, page},
        {"Version 10.15.7 (Build 19H15)", "13.2", false, page},
        // Later systems number their releases first; all of them get the page.
        {"Version 11.2.3 (Build 20D91)", "13.1", true, page},
        {"Version 14.5 (Build 23F79)", "17.1.0", false, page},
        {"unreadable", "7.0", true, images + "DNGConverter_7_1.dmg"}, // taken as 10.5
    };
    for (const Case& c : cases) {
        os::setOperatingSystemVersion(c.system);
        TempDir folder;
        const fs::path app = installConverter(folder.path(), c.installed);
        EXPECT_EQ(isDNGDownloadNeed(app.c_str()), c.tooOld) << c.system << " " << c.installed;
        // A marker text, because getDNGURL leaves the string alone when there is nothing to offer;
        // an empty start value could not show that.
        std::string address = "unchanged";
        getDNGURL(address);
        EXPECT_EQ(address, c.address.empty() ? "unchanged" : c.address) << c.system;
    }
    // A missing bundle reads as 1.1, which would be below the minimum, so this shows that the
    // failed lookup is respected and not just the numbers.
    EXPECT_FALSE(isDNGDownloadNeed((root / "missing.app").c_str()));
}

TEST_F(DngConverterTest, LocatingKeepsAnUnansweredPathAndNeverCutsOne) {
    // Set by hand as a path from an earlier lookup. When the workspace finds no converter,
    // locating must not touch it.
    std::strcpy(dngConverterPath, "/earlier");
    locateDngConverter();
    EXPECT_STREQ(dngConverterPath, "/earlier") << "the workspace knows none";

    // The name has 254 characters, which a file system usually still allows, but with the folders
    // in front the path is too long for dngConverterPath. It is then emptied, since a shortened
    // path would point to something else.
    const fs::path app = installConverter(root.path(), "13.2", std::string(250, 'a') + ".app");
    locateDngConverter();
    EXPECT_STREQ(dngConverterPath, "") << app << " does not fit";
    fs::remove_all(app);

    // The two escaped bytes are the letter ü in UTF-8. The long-named bundle was removed before,
    // so this is the only one the workspace can find.
    installConverter(root.path(), "13.2", "Konvertierer \xc3\xbc.app");
    locateDngConverter();
    EXPECT_STREQ(dngConverterPath, "") << "not plain ASCII";
}

TEST_F(DngConverterTest, MissingConverterIsOfferedOncePerSession) {
    // Two alerts follow a Yes: the question itself, and then the hint, which has an empty main
    // text and puts its words in the informative part. That is why the second record begins with a
    // blank and a bar.
    answer({"Yes", "OK"});
    check();
    EXPECT_STREQ(dngConverterPath, "");
    EXPECT_EQ(alerts.texts, (Words{"missing? | Zentavo", " | go install"}));
    EXPECT_TRUE(requested(std::string("https://") + kDngDownloadServer +
                          "/pub/adobe/dng/mac/DNGConverter_11_4_1.dmg"))
        << requests;
    EXPECT_EQ(dngInstallMessage, 1);

    alerts.texts.clear();
    // The converter is still missing, so only the memory of the first question keeps this check
    // quiet.
    check();
    EXPECT_TRUE(alerts.texts.empty()) << "asked once per session";

    // Stands for a new session. requests is cleared too, or the address opened after the earlier
    // Yes would still be found below.
    resetDngConverterState();
    requests.clear();
    answer({"No"});
    check();
    check();
    EXPECT_EQ(alerts.texts, (Words{"missing? | Zentavo"})) << "No is not asked again either";
    EXPECT_EQ(requests.find("workspace:"), std::string::npos) << requests;
}

TEST_F(DngConverterTest, OldConverterIsOfferedAnUpdateOnceAndStillUsed) {
    const fs::path app = installConverter(root.path(), "11.3");
    answer({"Yes", "OK"});
    check();
    // The path is stored whatever the user answers: Yes here and No further down lead to the same
    // result.
    EXPECT_EQ(std::string(dngConverterPath), app.string()) << "an old converter is still used";
    EXPECT_EQ(alerts.texts, (Words{"too old? | Zentavo", " | go install"}));
    EXPECT_TRUE(requested(std::string("https://") + kDngDownloadServer +
                          "/pub/adobe/dng/mac/DNGConverter_11_4_1.dmg"))
        << requests;
    check();
    // The count is still 2, one question and one hint, so the second check added nothing.
    EXPECT_EQ(alerts.texts.size(), 2u) << "checked once per session";

    resetDngConverterState();
    alerts.texts.clear();
    requests.clear();
    answer({"No"});
    check();
    EXPECT_EQ(alerts.texts, (Words{"too old? | Zentavo"}));
    EXPECT_EQ(requests.find("workspace:"), std::string::npos) << requests;
    EXPECT_EQ(std::string(dngConverterPath), app.string());
}

TEST_F(DngConverterTest, CurrentConverterAsksNothing) {
    // 11.4.1 is read as 11.4, exactly the minimum for system 10.12, so the limit itself is not too
    // old.
    installConverter(root.path(), "11.4.1");
    check();
    EXPECT_TRUE(alerts.texts.empty());
    // The check is marked as done even though no question was needed.
    EXPECT_EQ(dngVersionCheck, 1);
}

// System 10.4 has no download address. The answer Yes must then skip the workspace request but
// still lead to the hint.
TEST_F(DngConverterTest, OnASystemOfferedNoDownloadYesStillSaysHowToInstall) {
    os::setOperatingSystemVersion("Version 10.4.11 (Build 8S165)");
    answer({"Yes", "OK"});
    check();
    EXPECT_EQ(alerts.texts, (Words{"missing? | Zentavo", " | go install"}));
    EXPECT_EQ(requests.find("workspace:"), std::string::npos) << "an empty address opens nothing";
}

// Photoshop 10 and 13 ask, 14 and 24 do not, while Elements asks at both versions tried. A file
// that is not raw keeps either host silent.
TEST_F(DngConverterTest, WhoIsAsked) {
    struct Case {
        bool photoshop;
        int32_t version;
        bool nonRawFile;
        bool asked;
    } cases[] = {
        {true, 13, false, true},  {true, 10, false, true},  {true, 14, false, false},
        {true, 24, false, false}, {false, 15, false, true}, {false, 24, false, true},
        {true, 13, true, false},  {false, 15, true, false},
    };
    for (const bool installed : {false, true}) {
        // The round without a converter comes first, because the bundle installed for the second
        // stays in the root. Version 9.0 is below the minimum of 11.4, so each round has exactly
        // one question to ask.
        const fs::path app = installed ? installConverter(root.path(), "9.0") : fs::path();
        for (const Case& c : cases) {
            // Questions are asked once per session, so without this only the first asking row
            // would show an alert.
            resetDngConverterState();
            isPhotoshop = c.photoshop;
            isElements = !c.photoshop;
            hostVersion = c.version;
            alerts.texts.clear();
            answer({"No"});
            check(c.nonRawFile);
            EXPECT_EQ(alerts.texts.size(), c.asked ? 1u : 0u)
                << (c.photoshop ? "Photoshop " : "Elements ") << c.version << " non-raw "
                << c.nonRawFile << " installed " << installed;
            // For the first round app is an empty path, which matches an empty dngConverterPath.
            EXPECT_EQ(std::string(dngConverterPath), app.string()) << "found whoever asks";
        }
    }
}

// A stored path must not outlive its application. Version 13.2 is recent enough, so the first
// check only stores the path; the second finds the bundle gone and clears it.
TEST_F(DngConverterTest, AVanishedConverterCountsAsMissing) {
    const fs::path app = installConverter(root.path(), "13.2");
    check();
    ASSERT_EQ(std::string(dngConverterPath), app.string());
    fs::remove_all(app);
    hostVersion = 20; // asks nothing, but still forgets the path
    check();
    EXPECT_STREQ(dngConverterPath, "");
}

TEST_F(DngConverterTest, GermanHostsAreAskedInGerman) {
    useGermanMessages();
    hostLanguage = 1;
    // The buttons are scripted by their German labels, so the plug-in must both show them and
    // recognise Ja as consent.
    os::setScript({"alert Ja", "alert OK"});
    ::testing::internal::CaptureStderr();
    // Called directly and not through check(), which would pass the short test texts; here the
    // real German messages are wanted.
    checkDngConverter(false, dialogMessage);
    requests = ::testing::internal::GetCapturedStderr();
    // Switched back before the first ASSERT, which would leave the test on failure and let the
    // German texts reach later tests.
    useEnglishMessages();
    ASSERT_EQ(alerts.texts.size(), 2u);
    // rfind with position 0 compares only the beginning, so whatever follows the quoted text is
    // left open.
    EXPECT_EQ(alerts.texts[0].rfind("Adobe DNG Converter ist nicht installiert. Zentavo arbeitet "
                                    "effektiver wenn Adobe DNG Converter verfügbar ist.\n\nMöchten "
                                    "Sie es nun downloaden und installieren? | Zentavo",
                                    0),
              0u)
        << alerts.texts[0];
    EXPECT_EQ(alerts.texts[1].rfind(" | Nachdem Adobe DNG Converter heruntergeladen wurde", 0), 0u)
        << alerts.texts[1];
    EXPECT_TRUE(requested(std::string("https://") + kDngDownloadServer +
                          "/pub/adobe/dng/mac/DNGConverter_11_4_1.dmg"))
        << requests;
    // Both scripted answers were used up. Had Ja not been taken as Yes, the hint would not have
    // appeared and "alert OK" would still be waiting.
    EXPECT_TRUE(os::pendingAnswers().empty()) << "the German Yes was understood";
}
