// The settings dialog run as the plug-in runs it (showDialog, the scripted
// user working the real controls): its two pages and their layout, what each
// cache policy and the compatibility show and enable, the questions and
// their No, Reset, the output popup in old hosts, the correction popup, the
// hand-edited values it keeps and its German captions.
#include "converter/pipeline/converter.h"
#include "dialog_fixture.h"
#include "dialogs/Dialog_Settings.h"
#include "format/alert_recorder.h"
#include "format/plugin_state.h"
#include "format/settings.h"
#include "metadata/raw_correction.h"
#include "shared/messages/MyBox.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QListWidget>
#include <algorithm>
#include <map>

namespace fs = std::filesystem;
using namespace zentavo;
using zentavo::test::HostIdentity;

namespace {

const char* const kSettings = "Dialog_Settings";

// What a report line says of its control.
struct Seen {
    bool enabled = false;
    bool shown = false;
    std::string rest; // kind, value and text
};

// Turns one report line into flags and a remainder. A line with none of the words, such as an
// empty one, gives both flags false and an empty rest.
Seen seen(const std::string& line) {
    Seen result;
    result.enabled = line.find(" enabled ") != std::string::npos;
    result.shown = line.find(" shown ") != std::string::npos;
    // The rest starts right behind the visibility word: " shown " has 7 characters and " hidden "
    // has 8, both counted with their blanks. In a line with "enabled shown X" the rest is "X"; the
    // blank between the two words serves both searches, since each scans the line from its start.
    const size_t kind = line.find(result.shown ? " shown " : " hidden ");
    result.rest = kind == std::string::npos ? "" : line.substr(kind + (result.shown ? 7 : 8));
    return result;
}

// Tests that play a script call run() and then read single controls of its report with control().
// Those that need geometry or Qt properties build a Dialog_Settings themselves and look at its
// widgets.
class SettingsDialog : public test::MainDialogTest {
  protected:
    void SetUp() override {
        MainDialogTest::SetUp();
        // The page is a global that the dialog changes as the user moves between pages, so each
        // test starts again from the first one.
        optionsTab = 0;
    }
    void TearDown() override {
        rawCorrection.clear();
        MainDialogTest::TearDown();
    }
    Seen control(int tag) const { return seen(reportedBy(kSettings, tag)); }
    int run(const std::vector<std::string>& answers) { return showNamed(kSettings, answers); }
};

// A widget's own geometry is relative to its parent. Mapping the corner into the window makes
// rectangles of widgets with different parents comparable.
QRect inWindow(const QWidget& widget, const QWidget& window) {
    return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
}

TEST_F(SettingsDialog, OpensOnItsPageWithTheBoxesOfBothPagesInOnePlace) {
    for (const int page : {0, 1}) {
        SCOPED_TRACE("page " + std::to_string(page));
        optionsTab = page;
        Dialog_Settings controller;
        QDialog* window = controller.window();
        // isVisible() is false for children of a window that was never shown, so the window is
        // shown and its pending events are handled before the checks.
        window->show();
        QCoreApplication::processEvents();
        auto* list = window->findChild<QListWidget*>("pageList");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->currentRow(), page);
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(0)->text().toStdString(), "Adobe DNG Converter");
        EXPECT_EQ(list->item(1)->text().toStdString(), "Zentavo Converter");
        EXPECT_EQ(controller.boxDng()->isVisible(), page == 0);
        EXPECT_EQ(controller.subView1()->isVisible(), page == 0);
        EXPECT_EQ(controller.boxTiff()->isVisible(), page == 1);
        EXPECT_EQ(controller.subView2()->isVisible(), page == 1);
        EXPECT_EQ(controller.boxDng()->tag(), 1067);
        EXPECT_EQ(controller.boxTiff()->tag(), 1068);
        EXPECT_EQ(controller.boxOutput()->tag(), 1071);

        // Both pages use the same rectangles, so the output box below them fits under either cache
        // box without moving.
        EXPECT_EQ(controller.boxTiff()->geometry(), controller.boxDng()->geometry());
        EXPECT_EQ(controller.subView2()->geometry(), controller.subView1()->geometry());
        const QRect dng = inWindow(*controller.boxDng(), *window);
        const QRect output = inWindow(*controller.boxOutput(), *window);
        EXPECT_EQ(output.left(), dng.left());
        EXPECT_EQ(output.width(), dng.width());
        EXPECT_GT(output.top(), dng.bottom());
        EXPECT_LT(output.top() - dng.bottom(), 20) << "directly below the cache box";
        EXPECT_EQ(output.height(), 211);
        const QRect help = inWindow(*window->findChild<QWidget*>("helpButton"), *window);
        // QRect::bottom() is the last row inside the rectangle, top + height - 1. Adding 1 gives
        // the height down to the button's lower edge, and 14 more pixels are the margin below it.
        EXPECT_EQ(window->height(), help.bottom() + 1 + 14);
        window->close();
    }
}

TEST_F(SettingsDialog, BackNextAndTheListSwitchPagesAndOnlyThose) {
    optionsTab = 0;
    // Each step is paired with the page expected after it. Back on the first page and Next on the
    // last one stay where they are; the two set steps choose rows in the list.
    const std::vector<std::pair<std::string, int>> steps = {
        {"click 1098", 0}, {"click 1099", 1}, {"click 1099", 1},
        {"click 1098", 0}, {"set 1100 1", 1}, {"set 1100 0", 0},
    };
    std::string script = "dialog Dialog_Settings";
    // A report follows each step, so the log holds one line for the DNG box per step, in the order
    // of the steps. That box is shown on page 0 only, which makes its line tell the page.
    for (const auto& [step, page] : steps)
        script += " " + step + "; report;";
    EXPECT_EQ(run({script + " click 2"}), 0);
    EXPECT_EQ(log.find("cannot do"), std::string::npos) << log;
    const auto dngBoxes = test::linesStartingWith(log, "dialog Dialog_Settings: 1067 ");
    // Guards the index in the loop below, and also fails if a step's report is missing.
    ASSERT_EQ(dngBoxes.size(), steps.size()) << log;
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(seen(dngBoxes[i]).shown, steps[i].second == 0) << steps[i].first << " #" << i;
    EXPECT_EQ(optionsTab, 0);
}

TEST_F(SettingsDialog, AClickLeavingNoRowKeepsThePageAndItsRow) {
    optionsTab = 1;
    Dialog_Settings controller;
    QDialog* window = controller.window();
    window->show();
    auto* list = window->findChild<QListWidget*>("pageList");
    // Stands for a click that would leave the list without a row. The dialog must select the
    // current row again, and neither optionsTab nor the visible box may change.
    list->clearSelection();
    EXPECT_EQ(optionsTab, 1);
    EXPECT_TRUE(controller.boxTiff()->isVisible());
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_FALSE(list->selectedItems().isEmpty());
    window->close();
}

// Each cache policy, as it was when the dialog opened, on its page: the
// location only for "Keep Converted Files", the save-beside box otherwise.
TEST_F(SettingsDialog, ThePolicyShowsEitherTheLocationOrTheSaveBesideBox) {
    // The last three numbers are the control tags of the location, its caption and the save-beside
    // box on that page.
    const struct {
        int page, policySetting;
        int location, caption, beside;
    } pages[] = {{0, kSettingDngCachePolicy, 1010, 1060, 1036},
                 {1, kSettingTiffCachePolicy, 1014, 1064, 1037}};
    for (const auto& p : pages) {
        for (const int policy : {0, 1, 2}) {
            SCOPED_TRACE("page " + std::to_string(p.page) + " policy " + std::to_string(policy));
            resetSettings();
            setting[p.policySetting] = policy;
            optionsTab = p.page;
            // The policy is set before the dialog opens and the script changes nothing, so this
            // checks the state on opening, not the reaction to a choice.
            run({"dialog Dialog_Settings report; click 2"});
            EXPECT_EQ(control(p.location).shown, policy == 2);
            EXPECT_EQ(control(p.caption).shown, policy == 2);
            EXPECT_EQ(control(p.beside).shown, policy != 2);
        }
    }
}

// Choosing "Keep Converted Files" asks first; No goes back to "Delete after
// opening", whatever the policy was.
TEST_F(SettingsDialog, KeepingConvertedFilesAsksAndNoGoesBackToDeleteAfterOpening) {
    const struct {
        int page, policySetting, policyTag, locationTag;
    } pages[] = {{0, kSettingDngCachePolicy, 1017, 1010}, {1, kSettingTiffCachePolicy, 1018, 1014}};
    for (const auto& p : pages) {
        for (const auto& [answer, stored] : {std::pair{"Yes", 2}, {"No", 0}}) {
            SCOPED_TRACE("page " + std::to_string(p.page) + " " + answer);
            test::AlertRecorder alerts;
            resetSettings();
            // The start value 1 is neither of the two results, so a stored 0 after No shows the
            // fallback to "Delete after opening" and not a return to the previous policy.
            setting[p.policySetting] = 1;
            optionsTab = p.page;
            const std::string tag = std::to_string(p.policyTag);
            // The alert is answered while the settings dialog is still open: choosing item 2
            // raises it, and the report that follows already shows the outcome. OK then stores 2
            // after Yes or 0 after No.
            EXPECT_EQ(run({"dialog Dialog_Settings set " + tag + " 2; report; click 1",
                           std::string("alert ") + answer}),
                          1);
            ASSERT_EQ(alerts.texts.size(), 1u);
            // Searching backwards from position 0 can match only at the start, so this is a test
            // for the beginning of the text. The ending " | Zentavo" checked below is 10
            // characters long.
            EXPECT_EQ(alerts.texts[0].rfind("A 25 megapixel TIFF/DNG file consumes 150 MB", 0),
                      0u)
                << alerts.texts[0];
            EXPECT_EQ(alerts.texts[0].substr(alerts.texts[0].size() - 10), " | Zentavo");
            EXPECT_EQ(setting[p.policySetting], stored);
            EXPECT_EQ(control(p.locationTag).shown, stored == 2);
        }
    }
}

TEST_F(SettingsDialog, WithoutCustomCompatibilityTheDngOptionsAreDisabledButStored) {
    setting[kSettingDngVersion] = 2;
    setting[kSettingDngUncompressed] = 1;
    // Compatibility goes to 0 first, because the three options can only be set while it is custom.
    // Moving it to 4 afterwards disables them, yet OK stores the values set before: version 1,
    // uncompressed 0, linear 1.
    EXPECT_EQ(run({"dialog Dialog_Settings set 1012 0; set 1013 1; set 1031 0; set 1032 1; "
                   "set 1012 4; report; click 1"}),
              1);
    EXPECT_EQ(log.find("cannot do"), std::string::npos) << log;
    for (const int tag : {1063, 1013, 1031, 1032})
        EXPECT_FALSE(control(tag).enabled) << tag;
    // This control stays usable whatever the compatibility is set to here.
    EXPECT_TRUE(control(1033).enabled);
    EXPECT_EQ(setting[kSettingDngCompatibility], 4);
    EXPECT_EQ(setting[kSettingDngVersion], 1);
    EXPECT_EQ(setting[kSettingDngUncompressed], 0);
    EXPECT_EQ(setting[kSettingDngLinear], 1);
}

TEST_F(SettingsDialog, TiffOutputAsksTheHostsQuestionAndNoKeepsDng) {
    const struct {
        bool elements;
        const char* answer;
        const char* question;
        int stored;
    } cases[] = {
        {false, "Yes", "the used lens will not be preselected on the Camera Raw dialog", 1},
        {false, "No", "the used lens will not be preselected on the Camera Raw dialog", 0},
        {true, "Yes", "the lens correction and CA removal options do not work", 1},
        {true, "No", "the lens correction and CA removal options do not work", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.elements ? "Elements " : "Photoshop ") + c.answer);
        test::AlertRecorder alerts;
        becomeHost({c.elements, c.elements ? 11 : 20, false});
        // Put back for each case, since a case answered with Yes leaves 1 behind and choosing TIFF
        // would then be no change.
        setting[kSettingOutputFormat] = 0;
        optionsTab = 1;
        // OK ends the dialog with 1 after either answer; the answer decides only which output
        // format is stored.
        EXPECT_EQ(run({"dialog Dialog_Settings set 1212 1; click 1", std::string("alert ") + c.answer}),
                  1);
        ASSERT_EQ(alerts.texts.size(), 1u);
        EXPECT_EQ(alerts.texts[0].rfind("If Zentavo Converter outputs to TIFF format", 0), 0u);
        EXPECT_NE(alerts.texts[0].find(c.question), std::string::npos) << alerts.texts[0];
        EXPECT_EQ(setting[kSettingOutputFormat], c.stored);
    }
}

TEST_F(SettingsDialog, TheOutputPopupIsDisabledInHostsThatOpenNoTiff) {
    const struct {
        HostIdentity host;
        bool enabled;
    } hosts[] = {{{false, 9}, false}, {{false, 10}, true}, {{true, 5}, false}, {{true, 6}, true}};
    for (const auto& h : hosts) {
        SCOPED_TRACE(h.host.name());
        becomeHost(h.host);
        // TIFF is already stored before the dialog opens. Even where the popup is disabled it
        // shows that value, and OK must not turn it back to DNG.
        setting[kSettingOutputFormat] = 1;
        optionsTab = 1;
        EXPECT_EQ(run({"dialog Dialog_Settings report; click 1"}), 1);
        EXPECT_EQ(control(1212).enabled, h.enabled);
        EXPECT_NE(control(1212).rest.find("index=1 \"TIFF\""), std::string::npos)
            << "shows what the setting holds";
        EXPECT_EQ(setting[kSettingOutputFormat], 1);
    }
}

TEST_F(SettingsDialog, ResetPutsTheDefaultsAtOnceAndCancelKeepsThem) {
    // Gives each setting a value that differs from its default: 1 where the default is 0,
    // otherwise 0. A setting that Reset missed would therefore show up in the comparison.
    for (int i = 0; i < N_setting; ++i)
        setting[i] = settingDefaults[i] == 0 ? 1 : 0;
    optionsTab = 1;
    // Reset writes to the settings themselves and not just to the controls, so the Cancel after it
    // returns 0 but does not bring the old values back.
    EXPECT_EQ(run({"dialog Dialog_Settings click 1097; report; click 2"}), 0);
    EXPECT_TRUE(std::equal(setting, setting + N_setting, settingDefaults));
    // The controls must follow the reset as well: the cache policy shows item 0, and with it the
    // save-beside box appears.
    EXPECT_NE(control(1018).rest.find("index=0"), std::string::npos) << control(1018).rest;
    EXPECT_NE(control(1019).rest.find("index=1 \"High\""), std::string::npos);
    EXPECT_TRUE(control(1037).shown) << "switched for the default policy";
}

// A hand-edited settings file may hold values no popup item stands for;
// the popup then shows nothing and OK keeps the value.
TEST_F(SettingsDialog, AValueBeyondThePopupsItemsShowsNothingAndIsKept) {
    setting[kSettingColourSpace] = 5; // a colour space only the file can choose
    setting[kSettingBayerQuality] = -3;
    // An ordinary value beside the two odd ones. It changes from 1 to 2 through the popup, which
    // shows that OK does store while it leaves 5 and -3 alone.
    setting[kSettingWhiteBalance] = 1;
    optionsTab = 1;
    EXPECT_EQ(run({"dialog Dialog_Settings report; set 1015 2; click 1"}), 1);
    // In Qt an index of -1 means that no item is current, and the text is then empty.
    EXPECT_NE(control(1016).rest.find("index=-1 \"\""), std::string::npos) << control(1016).rest;
    EXPECT_EQ(setting[kSettingColourSpace], 5);
    EXPECT_EQ(setting[kSettingBayerQuality], -3);
    EXPECT_EQ(setting[kSettingWhiteBalance], 2);
}

TEST_F(SettingsDialog, TheCorrectionPopupListsAddNewAndEveryEntry) {
    optionsTab = 1;
    Dialog_Settings empty;
    auto* popup = qobject_cast<QComboBox*>(empty.window()->findChild<QWidget*>("rawCorrection"));
    ASSERT_NE(popup, nullptr);
    // With an empty list, which the teardown of each test ensures, "Add New…" is the only item.
    ASSERT_EQ(popup->count(), 1);
    EXPECT_EQ(popup->itemText(0).toStdString(), "Add New…");

    rawCorrection = {{"Canon", "EOS D30", 0, {1, 2, 3, 4}, 0}, {"Lumetra", "LX-1", 3, {}, 1}};
    // Item 0 is "Add New…", so the selection counts the entries from 1, and 2 stands for the
    // Lumetra entry.
    setting[kSettingCorrectionSelection] = 2;
    // The host changes before the second dialog is made, so its popup has the German item text.
    becomeHost({false, 20, true});
    Dialog_Settings two;
    popup = qobject_cast<QComboBox*>(two.window()->findChild<QWidget*>("rawCorrection"));
    ASSERT_EQ(popup->count(), 3);
    EXPECT_EQ(popup->itemText(0).toStdString(), "Neue hinzufügen…");
    EXPECT_EQ(popup->itemText(1).toStdString(), "Canon EOS D30");
    EXPECT_EQ(popup->itemText(2).toStdString(), "Lumetra LX-1");
    EXPECT_EQ(popup->currentIndex(), 2) << "the entry selected last time";
}

// The popup opens the correction dialog on the chosen item; after Cancel
// it keeps that item, after a confirmed change it is rebuilt on "Add New…".
TEST_F(SettingsDialog, TheCorrectionPopupIsRebuiltAfterAChangeOnly) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_d30.crw");
    // The correction dialog opens only for an identified camera; without one the user would get an
    // alert and the script would not fit.
    ASSERT_EQ(converter::zentavoConverterIdentify(chooseFile(source).c_str()), 1);
    rawCorrection = {{"Nikon", "D1", 2, {1, 1, 1, 1}, 0}};
    optionsTab = 1;
    // The answers are taken in the order in which the dialogs open. Item 1 opens the correction
    // dialog, which is cancelled, and the first report follows. Item 0 opens it again, OK adds the
    // Canon, and the second report shows the rebuilt popup.
    EXPECT_EQ(run({"dialog Dialog_Settings set 1020 1; report; set 1020 0; report; click 1",
                   "dialog Dialog_RawCorrection report; click 2",
                   "dialog Dialog_RawCorrection click 1"}),
              1);
    const auto popups = test::linesStartingWith(log, "dialog Dialog_Settings: 1020 ");
    ASSERT_EQ(popups.size(), 2u) << log;
    EXPECT_NE(popups[0].find("index=1 \"Nikon D1\""), std::string::npos) << popups[0];
    EXPECT_NE(popups[1].find("index=0 \"Add New…\""), std::string::npos) << popups[1];
    // The first correction dialog was opened on item 1, so it shows the Nikon entry and not the
    // identified Canon.
    EXPECT_NE(reportedBy("Dialog_RawCorrection", 1021).find("\"Nikon D1\""), std::string::npos);
    // The confirmed dialog appended one entry for the Canon; the cancelled one added nothing.
    ASSERT_EQ(rawCorrection.size(), 2u);
    EXPECT_EQ(rawCorrection[1].model, "EOS D30");
    EXPECT_EQ(setting[kSettingCorrectionSelection], 0);
}

TEST_F(SettingsDialog, EveryControlIsStoredOnOkAndNoneOnCancel) {
    // Each control set to a value other than its default, in setting order.
    const std::map<int, int> chosen = {
        {1017, 1}, {1031, 1}, {1032, 1}, {1011, 2}, {1012, 0}, {1013, 2}, {1033, 1},
        {1036, 1}, {1018, 1}, {1035, 1}, {1015, 2}, {1016, 3}, {1034, 1}, {1019, 3},
        {1037, 1}, {1212, 1}};
    // Custom compatibility has to come first, because the controls 1013, 1031 and 1032 are
    // disabled without it. The map is walked by ascending tag, which would reach 1011 before 1012,
    // so 1012 is set here and skipped in the loop.
    std::string onPage0 = "set 1012 0;", onPage1;
    for (const auto& [tag, value] : chosen) {
        // Sorts the tags by the page their control is on. A new control of the first page has to
        // be added here, or its step would be played after the move to the second page.
        const bool page0 = tag == 1011 || tag == 1013 || tag == 1017 || (tag >= 1031 && tag <= 1033) ||
                           tag == 1036;
        if (tag != 1012)
            (page0 ? onPage0 : onPage1) += " set " + std::to_string(tag) + " " +
                                           std::to_string(value) + ";";
    }
    const std::string steps = onPage0 + " click 1099;" + onPage1;
    optionsTab = 0;
    // Cancel runs first, while the settings still hold their defaults, so the comparison below
    // finds a value that was stored too early.
    EXPECT_EQ(run({"dialog Dialog_Settings " + steps + " click 2"}), 0);
    EXPECT_TRUE(std::equal(setting, setting + N_setting, settingDefaults)) << "Cancel stored";
    // Both cache policies are set to 1 and not to 2, so the question about keeping converted files
    // does not arise. The one answer is for the choice of TIFF output.
    EXPECT_EQ(run({"dialog Dialog_Settings " + steps + " click 1", "alert Yes"}), 1);
    EXPECT_EQ(log.find("cannot do"), std::string::npos) << log;
    // Only the first N_setting1 settings are looked up by a control tag. One whose control is not
    // among the chosen must still hold its default.
    for (int i = 0; i < N_setting1; ++i) {
        const auto found = chosen.find(settingControl[i]);
        const int expected = found != chosen.end() ? found->second
                             : settingControl[i] == 1012 ? 0
                                                         : settingDefaults[i];
        EXPECT_EQ(setting[i], expected) << "setting " << i;
    }
}

TEST_F(SettingsDialog, AGermanHostShowsTheGermanTitleCaptionsAndItems) {
    becomeHost({false, 20, true});
    for (const int page : {0, 1}) {
        optionsTab = page;
        run({"dialog Dialog_Settings report; click 2"});
        EXPECT_EQ(test::linesStartingWith(log, "dialog Dialog_Settings: title \"Einstellungen\"").size(),
                  1u)
            << log;
        // The rows of both pages are checked in each run, so the report must also contain the
        // controls of the page that is hidden.
        for (const TaggedCaption& row : optionStringDE) {
            const std::string line = reportedBy(kSettings, row.tag);
            // A tag without a report line stops the test here, before its caption is searched in
            // an empty string.
            ASSERT_FALSE(line.empty()) << row.tag;
            // Boxes are reported by kind; their title is checked below.
            if (line.find("control MyBox") == std::string::npos) {
                EXPECT_NE(line.find(std::string("\"") + row.caption + "\""), std::string::npos)
                    << line;
            }
        }
        // These are the popups' current items with the settings at their defaults, so the check
        // covers the translated items and not just the captions beside them.
        const std::map<int, const char*> items = {
            {1017, "Nach Öffnen löschen"}, {1011, "Mittlere Größe"},
            {1012, "Camera Raw 2.4 und später"}, {1015, "Kameraeinstellung"},
            {1019, "Hoch"}, {1212, "DNG (Entmosaikt)"}, {1020, "Neue hinzufügen…"}};
        for (const auto& [tag, item] : items)
            EXPECT_NE(reportedBy(kSettings, tag).find(std::string("\"") + item + "\""),
                      std::string::npos)
                << reportedBy(kSettings, tag);
    }
    // The box titles are read from a dialog built directly, without a script, and it need not be
    // shown for that. The host is still the German one set at the start.
    Dialog_Settings controller;
    controller.window();
    EXPECT_EQ(controller.boxDng()->title().toStdString(), "DNG Cache");
    EXPECT_EQ(controller.boxOutput()->title().toStdString(), "Ausgabe");
}

} // namespace
