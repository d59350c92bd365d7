// The main dialog run as the plug-in runs it (showDialog, the scripted user
// working the real controls): the thumbnail pass and how the plug-in waits
// for it, the options it stores, the switch-off, the do-not-show note, the
// keyboard and the manual.
#include "converter/pipeline/converter.h"
#include "converter/pipeline/info_text.h"
#include "dialog_fixture.h"
#include "dialogs/Dialog_Zentavo.h"
#include "format/alert_recorder.h"
#include "format/dialog_registry.h"
#include "format/plugin_state.h"
#include "format/settings.h"
#include "os/bundles.h"
#include "os/scripted_user.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace zentavo;
using zentavo::test::HostIdentity;
using zentavo::test::linesStartingWith;

namespace {

const char* const kReportPrefix = "dialog Dialog_Zentavo: ";

// The report line of the control with `tag`; empty when there is none.
std::string reported(const std::string& log, int tag) {
    // The blank closes the tag number, so tag 1 does not pick up the lines of 1005 or 1010.
    const auto lines = linesStartingWith(log, kReportPrefix + std::to_string(tag) + " ");
    return lines.empty() ? std::string() : lines.back();
}

// Looks at one folder level only and goes by the start of the file name. The folder must exist, as
// the iterator throws otherwise.
std::set<std::string> thumbnailFilesIn(const fs::path& folder) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("preview", 0) == 0)
            found.insert(entry.path().filename().string());
    return found;
}

using MainDialog = test::MainDialogTest;

// Each case waits for the dialog, has it report its controls, then picks popup entry 2 and presses
// OK. The choice made after the wait shows that the controls still work once the thumbnail pass is
// over, including for a truncated file and one without a thumbnail.
TEST_F(MainDialog, ShowsTheFilesThumbnailAndDescriptionAndDeletesTheTemporaryPicture) {
    const struct {
        const char* file;
        const char* description; // null: any
        bool picture;
    } cases[] = {
        {"raw/canon_eos_d30.crw",
         "Canon EOS D30, ISO 100, 5.0 s, f/5.6, 31 mm, 16-35mm, 2224 x 1456 px", true},
        {"raw/bad/truncated_nikon_d1.nef", nullptr, true}, // the thumbnail is pixel data
        {"raw/kodak_c330_yrgb_headerless.raw", "", false}, // no thumbnail, no description
    };
    for (const auto& c : cases) {
        ZENTAVO_TESTDATA_FILE(source, c.file);
        SCOPED_TRACE(c.file);
        chooseFile(source);
        // Put back to 0 for each case, or the 2 stored by the previous case would satisfy the
        // check below.
        param[kParamConverter] = 0;
        const int result = show({"dialog Dialog_Zentavo wait; report; set 1010 2; click 1"});
        EXPECT_EQ(result, 1) << log;
        EXPECT_EQ(param[kParamConverter], 2) << "the dialog is usable";
        const std::string image = reported(log, 1008);
        // Compares two truth values: a picture is expected exactly when the report line lacks
        // "image=none".
        EXPECT_EQ(image.find("image=none") == std::string::npos, c.picture) << image;
        if (c.description) {
            // The quotes are part of the search. For the empty description it looks for two
            // adjacent quotes, where a bare empty string would be found in any line.
            EXPECT_NE(reported(log, 1061).find(std::string("\"") + c.description + "\""),
                      std::string::npos)
                << reported(log, 1061);
        }
        EXPECT_EQ(
            linesStartingWith(log, std::string(kReportPrefix) + "spinner progr hidden").size(), 1u)
            << log;
        EXPECT_TRUE(thumbnailFilesIn(temporaryFolder()).empty());
    }
}

TEST_F(MainDialog, TheThumbnailKeepsItsAspectInsideItsFrame) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_d30.crw"); // a 1440x960 thumbnail
    chooseFile(source);
    show({"dialog Dialog_Zentavo wait; report; click 2"});
    const std::string image = reported(log, 1008);
    int width = 0, height = 0;
    // "image=none" converts no number, so the assertion ends the test here, before the division by
    // a height that is still 0.
    ASSERT_EQ(
        std::sscanf(image.substr(image.find("image=")).c_str(), "image=%dx%d", &width, &height), 2)
        << image;
    // The thumbnail's ratio is 1.5. A picture of 288x192 meets it exactly, while 288x200 gives
    // 1.44 and falls outside the tolerance of 0.02.
    EXPECT_NEAR(double(width) / height, 1440.0 / 960.0, 0.02) << image;
    EXPECT_GE(width, 200) << "scaled to its frame, not to a token";
    EXPECT_LE(width, 288);
}

// The converter is busy with another caller when the dialog opens, so the
// thumbnail pass is still waiting when the user presses OK at once: the
// dialog must not hand back to the plug-in before the pass has run.
TEST_F(MainDialog, OkReturnsOnlyAfterTheThumbnailPassHasEnded) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_d30.crw");
    chooseFile(source);
    // Signals that the other thread really holds the converter. Without this wait the dialog could
    // open first and take the lock itself, and the test would prove nothing.
    std::promise<void> holding;
    std::atomic<bool> released{false};
    std::thread otherCaller([&] {
        auto lock = converter::lockConverter();
        holding.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // Set while the lock is still held, because the lock is released only when the lambda
        // ends. Whoever gets the converter afterwards therefore finds the flag true.
        released = true;
    });
    holding.get_future().wait();
    // Emptied so that the description checked at the end can only come from this dialog's pass.
    converter::imageInfo[0] = '\0';
    const int result = show({"dialog Dialog_Zentavo click 1"});
    // Read before join: once the other thread has been joined, the flag is true in every case and
    // would say nothing about when the dialog returned.
    const bool releasedBeforeReturn = released;
    otherCaller.join();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(releasedBeforeReturn) << "returned while the pass still waited for the converter";
    EXPECT_STREQ(converter::imageInfo,
                 "Canon EOS D30, ISO 100, 5.0 s, f/5.6, 31 mm, 16-35mm, 2224 x 1456 px")
        << "the pass had not run when the dialog returned";
    EXPECT_TRUE(thumbnailFilesIn(temporaryFolder()).empty());
}

TEST_F(MainDialog, TheSettingsDialogOpensOnTheConvertersPageOnceThePassHasEnded) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_d30.crw");
    // Stands in for the settings dialog: notes what it found when it was asked for.
    std::vector<std::string> seen;
    // The factory records the description present at the moment it is called, then returns no
    // controller, so no second dialog needs scripted answers.
    registerWindowController("Dialog_Settings", [&]() -> std::unique_ptr<WindowController> {
        seen.push_back(converter::imageInfo);
        return nullptr;
    });
    // Popup entry 1 must lead to page 0 and entry 2 to page 1.
    const struct {
        int converter, page;
    } cases[] = {{1, 0}, {2, 1}}; // the button is disabled for the other two
    for (const auto& c : cases) {
        chooseFile(source);
        converter::imageInfo[0] = '\0';
        // Neither page has the number -1, so a click that sets nothing fails the comparison
        // instead of passing on the value left by the previous round.
        optionsTab = -1;
        show({"dialog Dialog_Zentavo set 1010 " + std::to_string(c.converter) +
              "; click 1005; click 2"});
        EXPECT_EQ(optionsTab, c.page) << "converter " << c.converter;
    }
    // One entry for each converter tried. This also catches a click that never asked for the
    // settings dialog, which the loop below would not notice.
    ASSERT_EQ(seen.size(), 2u) << log;
    for (const std::string& info : seen)
        EXPECT_EQ(info, "Canon EOS D30, ISO 100, 5.0 s, f/5.6, 31 mm, 16-35mm, 2224 x 1456 px")
            << "the settings dialog came while the pass ran";
}

TEST_F(MainDialog, OkStoresEveryOptionAndCancelNone) {
    // The starting values alternate so that a missed option shows. OK must turn the first seven
    // entries from 1 0 1 0 1 0 1 into 3 1 0 1 0 1 0; the last entry is not touched by the steps
    // and stays 0.
    const int32_t before[N_param] = {1, 0, 1, 0, 1, 0, 1, 0};
    std::copy(before, before + N_param, param);
    // With the Zentavo Converter every box can be worked; the JPEG Extractor
    // chosen last disables the cached-file box and the effects group.
    const std::string steps = "set 1010 2; set 1030 1; set 1031 0; set 1036 1; set 1037 1; "
                              "set 1034 1; set 1035 0; set 1037 0; set 1010 3; ";
    // Cancel comes before OK with the same steps. Because it must leave param alone, the second
    // run starts from the same values and its result is due to OK only.
    EXPECT_EQ(show({"dialog Dialog_Zentavo " + steps + "click 2"}), 0);
    EXPECT_TRUE(std::equal(before, before + N_param, param)) << "Cancel stored something";
    EXPECT_EQ(show({"dialog Dialog_Zentavo " + steps + "click 1"}), 1);
    EXPECT_EQ(log.find("cannot do"), std::string::npos) << log;
    // Disabled boxes are stored as they stand.
    const int32_t after[N_param] = {3, 1, 0, 1, 0, 1, 0, 0};
    for (int i = 0; i < N_param; ++i)
        EXPECT_EQ(param[i], after[i]) << "param " << i;
}

TEST_F(MainDialog, AConverterNumberOutsideThePopupShowsAndStoresCameraRaw) {
    // The popup's entries are 0 to 3, so 7 selects none of them. The dialog must fall back to
    // entry 0, and OK then writes that 0 over the 7.
    param[kParamConverter] = 7; // a hand-edited settings file
    EXPECT_EQ(show({"dialog Dialog_Zentavo report; click 1"}), 1);
    EXPECT_NE(reported(log, 1010).find("index=0 \"Adobe Camera Raw\""), std::string::npos)
        << reported(log, 1010);
    EXPECT_EQ(param[kParamConverter], 0);
}

// Plays both answers to the question. After No the dialog goes on, so the script still needs a
// report and a click on OK, which returns 1. After Yes the dialog closes by itself with 0, and the
// script ends at the switch-off button.
TEST_F(MainDialog, SwitchingOffWritesTheSettingsAtOnceAndClosesAsCancel) {
    {
        test::AlertRecorder alerts;
        zentavoActive = 1;
        EXPECT_EQ(
            show({"dialog Dialog_Zentavo set 1010 2; click 1007; report; click 1", "alert No"}), 1);
        EXPECT_EQ(zentavoActive, 1);
        EXPECT_FALSE(reported(log, 1007).empty()) << "the dialog stayed open after No";
        // HOME is a fresh folder for each test, so a settings file found here could only have been
        // written during this test.
        EXPECT_FALSE(fs::exists(settingsFile())) << "No wrote the settings";
        ASSERT_EQ(alerts.texts.size(), 1u);
        EXPECT_EQ(alerts.texts[0].rfind("Do you want to deactivate Zentavo?", 0), 0u);
    }
    // OK in the first half stored 2. Going back to 1 makes the next choice of 2 differ from the
    // stored value, so the check after Yes can tell whether it was stored.
    param[kParamConverter] = 1;
    EXPECT_EQ(show({"dialog Dialog_Zentavo set 1010 2; click 1007", "alert Yes"}), 0);
    EXPECT_EQ(zentavoActive, 0);
    EXPECT_EQ(param[kParamConverter], 1) << "Yes stored the choice as OK would";
    const std::vector<std::string> lines = settingsLines();
    // Must be an assertion that ends the test, since the lines are indexed below.
    ASSERT_EQ(lines.size(), 33u) << "the settings were not written at once";
    // The expected line is one character long and holds a NUL. Written as a plain literal it would
    // compare as an empty string.
    EXPECT_EQ(lines[1], std::string(1, '\0'));
    EXPECT_EQ(lines[2], "1");
}

// Starts from 0 so that the 1 found afterwards comes from showing the dialog. Cancel, which
// returns 0, must not undo it.
TEST_F(MainDialog, ShowingTheDialogSwitchesThePluginOnEvenWhenCancelled) {
    zentavoActive = 0;
    EXPECT_EQ(show({"dialog Dialog_Zentavo click 2"}), 0);
    EXPECT_EQ(zentavoActive, 1);
}

TEST_F(MainDialog, TheDoNotShowNoteComesOncePerRun) {
    test::AlertRecorder alerts;
    // The flag outlives a single dialog, so it is cleared here to make this test independent of
    // those run before it.
    hideMessage = false;
    // Ticks, unticks and ticks the box again within one dialog but supplies a single alert answer:
    // the second tick must not bring the note back.
    EXPECT_EQ(
        show({"dialog Dialog_Zentavo set 1033 1; set 1033 0; set 1033 1; click 1", "alert OK"}), 1);
    EXPECT_EQ(param[kParamHideMainDialog], 1);
    // The next dialog of the same run, ticked again: no note.
    param[kParamHideMainDialog] = 0;
    EXPECT_EQ(show({"dialog Dialog_Zentavo set 1033 1; click 1"}), 1);
    ASSERT_EQ(alerts.texts.size(), 1u);
    const std::string& note = alerts.texts[0];
    EXPECT_EQ(note.rfind("You can access this dialog again from", 0), 0u) << note;
    // The suffix " | Info" is 7 characters long, hence the 7.
    EXPECT_EQ(note.substr(note.size() - 7), " | Info") << "titled Info: " << note;
    // The one alert answer must have been used up by the note.
    EXPECT_TRUE(os::pendingAnswers().empty());
}

// A person's keys: Return is OK and Escape Cancel wherever the focus is.
TEST_F(MainDialog, ReturnIsOkAndEscapeIsCancelFromEveryControl) {
    const char* const focused[] = {"btnPop",    "settingsButton", "showCameraRawDialog",
                                   "offButton", "doNotShow",      "cancelButton"};
    for (const char* name : focused) {
        // Every control is tried with both keys on a new dialog, because each key is expected to
        // close the one it is sent to.
        for (const auto& [key, expected] : {std::pair{Qt::Key_Return, 1}, {Qt::Key_Escape, 0}}) {
            Dialog_Zentavo controller;
            QDialog* window = controller.window();
            // Set back each time because Return acts as OK and stores the options.
            param[kParamConverter] = 0;
            // Posted before exec, the timer fires once exec's event loop is running. The key is
            // captured by initialiser because C++17 does not let a lambda capture a structured
            // binding directly.
            QTimer::singleShot(0, window, [window, name, key = key] {
                // Sent where the focus is; what the control leaves goes up to the dialog.
                QWidget* target = window->findChild<QWidget*>(name);
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
                QApplication::sendEvent(target, &press);
                QApplication::sendEvent(target, &release);
                // If neither key event closed the dialog, exec would block for good. Closing it
                // with -1, which matches neither expected result, turns that into a failed check.
                if (window->isVisible())
                    window->done(-1);
            });
            EXPECT_EQ(window->exec(), expected) << name << " key " << key;
        }
    }
}

TEST_F(MainDialog, TabOrderFollowsTheLayout) {
    Dialog_Zentavo controller;
    QDialog* window = controller.window();
    std::vector<qint64> order;
    QWidget* start = window->findChild<QWidget*>("btnPop");
    // Walks Qt's focus chain from the popup. The chain also holds widgets without a tag or without
    // Tab focus; these are passed over, so only the controls a person reaches with Tab are listed.
    for (QWidget* next = start; order.size() < 20; next = next->nextInFocusChain()) {
        if (next->property("tag").isValid() && (next->focusPolicy() & Qt::TabFocus))
            order.push_back(next->property("tag").toLongLong());
        // The chain is circular, so the walk ends just before it comes round to its start. The
        // limit of 20 collected tags is a second stop.
        if (next->nextInFocusChain() == start)
            break;
    }
    // Cancel (2) comes before OK (1) at the end.
    const std::vector<qint64> expected = {1010, 1005, 1030, 1031, 1036, 1037, 1034,
                                          1035, 1006, 1007, 1033, 2,    1};
    EXPECT_EQ(order, expected);
}

// The bundle the plug-in finds its manuals in.
class ManualTest : public test::MainDialogTest {
  protected:
    // Runs once for the whole suite, which is why the folder is held by a static pointer and not
    // by a member of each test's fixture.
    static void SetUpTestSuite() {
        bundle_ = new test::TempDir;
        const fs::path contents = bundle_->path() / "Zentavo.plugin/Contents";
        fs::create_directories(contents / "Resources");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before readBundle reads it.
        std::ofstream(contents / "Info.plist")
            << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>com.CobaltHarbour.Zentavo</string>"
               "</dict></plist>\n";
        // The result is dereferenced unchecked, so the property list above must stay readable as a
        // bundle's.
        os::registerBundle(*os::readBundle((bundle_->path() / "Zentavo.plugin").string()));
    }
    static void TearDownTestSuite() {
        delete bundle_;
        bundle_ = nullptr;
    }
    static fs::path resources() { return bundle_->path() / "Zentavo.plugin/Contents/Resources"; }
    static test::TempDir* bundle_;
};
test::TempDir* ManualTest::bundle_ = nullptr;

TEST_F(ManualTest, HelpOpensTheManualOfTheHostsLanguageAndAMissingOneNothing) {
    for (const char* name : {"ZentavoManual.pdf", "ZentavoManual_de.pdf"})
        std::ofstream(resources() / name) << "%PDF-1.4\n";
    // Symbolic links in the temporary path are resolved, so that the text compares equal to the
    // path in the log. The folder must already exist for this.
    const std::string resourcesPath = fs::canonical(resources()).string();
    for (const bool german : {false, true}) {
        becomeHost({false, 20, german});
        EXPECT_EQ(show({"dialog Dialog_Zentavo click 1006; click 2"}), 0);
        // Exactly one file may be opened per click; the full path then shows which language was
        // chosen.
        const auto opened = linesStartingWith(log, "workspace: open file ");
        ASSERT_EQ(opened.size(), 1u) << log;
        EXPECT_EQ(opened[0], "workspace: open file " + resourcesPath +
                                 (german ? "/ZentavoManual_de.pdf" : "/ZentavoManual.pdf"));
    }
    // Only the English manual goes. The German one stays, so falling back to the other language
    // would show up as an opened file.
    fs::remove(resources() / "ZentavoManual.pdf");
    becomeHost({});
    // The report and the OK after the help click show that a missing manual leaves the dialog
    // working: it still answers and returns 1.
    EXPECT_EQ(show({"dialog Dialog_Zentavo click 1006; report; click 1"}), 1);
    EXPECT_TRUE(linesStartingWith(log, "workspace:").empty()) << log;
    EXPECT_FALSE(reported(log, 1006).empty()) << "the dialog went on";
}

} // namespace
