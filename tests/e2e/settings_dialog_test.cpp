// The settings and raw-correction dialogs through the host stand-in, without
// --play: reached from the main dialog's Settings button, worked by tag by
// the scripted user; the tests check what the dialogs show, the settings and
// correction files the session leaves, and that the conversion of the same
// open already follows what was chosen.
#include "dialog_run.h"
#include "format/settings.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zentavo;
using zentavo::test::HostRun;
using zentavo::test::mentions;
using zentavo::test::reportsOf;

namespace {

// Opens the settings dialog from the main dialog on the route's page.
std::string throughSettings(int route, const char* thenMainDialog = "click 1") {
    // The result is one scripted step whose commands run left to right: throughSettings(2) gives
    // "dialog Dialog_Zentavo wait; set 1010 2; click 1005; click 1". The route has to be set
    // before 1005 is clicked, because it decides which page opens. What follows in thenMainDialog
    // is for the main dialog once the settings dialog has closed.
    return "dialog Dialog_Zentavo wait; set 1010 " + std::to_string(route) + "; click 1005; " +
           thenMainDialog;
}

// Turns the settings file's lines into numbers that can be indexed with the kSetting constants.
// The first ten lines are skipped, so a file of 33 lines gives 23 values and one of ten lines or
// fewer gives none. A line that is not a number makes std::stoi throw, which fails the test.
std::vector<int> settingsIn(const std::vector<std::string>& lines) {
    std::vector<int> values;
    for (size_t line = 10; line < lines.size(); ++line)
        values.push_back(std::stoi(lines[line]));
    return values;
}

// Copies the program's own default table, so these tests follow a changed default without being
// edited. Comparing it with settingsIn also compares the number of settings.
std::vector<int> defaults() {
    return {settingDefaults, settingDefaults + N_setting};
}

// "WxH" of the one document the run opened.
std::string documentSize(const HostRun& run) {
    // The leading space belongs to the match, which makes it six characters long, hence the 6
    // below. From " size=600x400 " the function returns "600x400". Without a match it returns an
    // empty string, which no size expected here equals.
    const size_t at = run.out.find(" size=");
    if (at == std::string::npos)
        return "";
    // If the size ends the output, find gives npos and substr takes everything that is left, so no
    // trailing space is needed.
    const size_t end = run.out.find(' ', at + 6);
    return run.out.substr(at + 6, end - at - 6);
}

// The files Camera Raw read, in order.
std::vector<std::string> readByCameraRaw(const HostRun& run) {
    std::vector<std::string> names;
    std::istringstream lines(run.err);
    // The closing quote of the file name is not part of this prefix. A line counts only if it
    // starts with the prefix, and the name then runs up to the next quote.
    const std::string start = "camera-raw: selector 2 file \"";
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(start, 0) == 0)
            names.push_back(line.substr(start.size(), line.find('"', start.size()) - start.size()));
    return names;
}

// One camera's correction, with the fields in the order in which listFileOf writes them. It stays
// a plain aggregate so that the tests can write entries as braced lists.
struct Entry {
    std::string make, model;
    // The index of popup 1010 in the correction dialog: an entry with 3 is shown as "index=3".
    int fix;
    // Top, left, right, bottom, matching tags 1023 to 1026. {100, 60, 40, 20} cuts 600x400 to
    // 600-60-40 = 500 by 400-100-20 = 280.
    int margins[4];
    int fourColor;
};

// Builds the exact text expected in the correction file: a header line, the number of entries,
// then eight lines for each entry. One entry therefore makes ten lines. The tests compare whole
// files, so order and line ends count too.
std::string listFileOf(const std::vector<Entry>& entries) {
    std::string text = "Zentavo2.0\n" + std::to_string(entries.size()) + "\n";
    for (const Entry& e : entries) {
        text += e.make + "\n" + e.model + "\n" + std::to_string(e.fix) + "\n";
        for (int margin : e.margins)
            text += std::to_string(margin) + "\n";
        text += std::to_string(e.fourColor) + "\n";
    }
    return text;
}

class SettingsDialogRun : public test::DialogRunTest {
  protected:
    // A 600x400 raw file of a camera Camera Raw does not list, in a folder of its own.
    fs::path freshRaw() {
        // The counter goes up before use, giving folders "1", "2" and so on. A converted file kept
        // beside one raw file can then not be mistaken for the result of a later open in the same
        // test.
        const fs::path folder = raws_ / std::to_string(++raws);
        fs::create_directories(folder);
        return test::makeUnlistedCameraRaw(folder);
    }
    // Starts again at 0 for each test, since GoogleTest builds a new fixture object every time.
    int raws = 0;
};

// Route 1 must show page control 1067 and route 2 page control 1068, with the other one hidden,
// while 1071 is visible on both.
TEST_F(SettingsDialogRun, TheSettingsButtonOpensThePageOfTheChosenRoute) {
    for (const auto& [route, page] : {std::pair{1, 0}, {2, 1}}) {
        SCOPED_TRACE("route " + std::to_string(route));
        const HostRun run = about({throughSettings(route, "click 2"),
                                   "dialog Dialog_Settings report; click 2"});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_TRUE(mentions(run, "dialog shown: Dialog_Settings \"Settings\"")) << run.err;
        const auto reports = reportsOf(run.err, "Dialog_Settings");
        ASSERT_EQ(reports.size(), 1u) << run.err;
        EXPECT_EQ(reports[0].controls.at(1067).visible, page == 0);
        EXPECT_EQ(reports[0].controls.at(1068).visible, page == 1);
        EXPECT_TRUE(reports[0].controls.at(1071).visible);
    }
}

// Every popup and check box of both pages changed, with the questions they
// ask answered Yes: OK leaves exactly those values in the settings file at
// the end of the session, Cancel none, and Reset the defaults even when
// cancelled.
TEST_F(SettingsDialogRun, OkKeepsEveryChangeCancelNoneAndResetTheDefaults) {
    // The steps stop before the closing button, so the cancelled and the confirmed run differ in
    // that click alone. Two of them raise a question, "set 1017 2" about keeping files and "set
    // 1212 1" about TIFF output, hence the two Yes answers in each run.
    const std::string changes = "set 1036 1; set 1017 2; set 1010 1; set 1011 2; set 1012 0; "
                                "set 1013 2; set 1031 1; set 1032 1; set 1033 1; click 1099; "
                                "set 1018 1; set 1037 1; set 1035 1; set 1015 1; set 1016 3; "
                                "set 1034 1; set 1019 0; set 1212 1; ";
    // In the order of the settings file, not of the steps above.
    const std::vector<int> changed = {2, 1, 1, 1, 2, 0, 2, 1, 1, 0, 1, 0,
                                      1, 3, 1, 0, 0, 0, 0, 0, 1, 1, 1};
    const HostRun cancelled =
        about({throughSettings(1), "dialog Dialog_Settings " + changes + "click 2", "alert Yes",
               "alert Yes"});
    ASSERT_EQ(cancelled.exitStatus, 0) << cancelled.err;
    // A script that changed nothing would also leave the defaults, so Cancel proves something only
    // if no step was reported as impossible.
    EXPECT_EQ(cancelled.err.find("cannot do"), std::string::npos) << cancelled.err;
    // Ten leading lines and 23 settings.
    ASSERT_EQ(settingsLines().size(), 33u);
    EXPECT_EQ(settingsIn(settingsLines()), defaults());

    const HostRun confirmed =
        about({throughSettings(1), "dialog Dialog_Settings " + changes + "click 1", "alert Yes",
               "alert Yes"});
    ASSERT_EQ(confirmed.exitStatus, 0) << confirmed.err;
    EXPECT_EQ(confirmed.err.find("cannot do"), std::string::npos) << confirmed.err;
    EXPECT_EQ(settingsIn(settingsLines()), changed);

    // This session starts from the changed values that the confirmed run saved, so the defaults
    // can only come from the click on 1097, although the dialog is then closed with Cancel.
    const HostRun reset = about({throughSettings(1), "dialog Dialog_Settings click 1097; click 2"});
    ASSERT_EQ(reset.exitStatus, 0) << reset.err;
    EXPECT_EQ(settingsIn(settingsLines()), defaults());
}

// The DNG options are chosen while 1012 is at 0, and only then does it move to 5. The report comes
// after that last change, so it shows the disabled state, and OK must still save the choices made
// before.
TEST_F(SettingsDialogRun, WithoutCustomCompatibilityTheDngOptionsAreDisabledButKept) {
    const HostRun run = about({throughSettings(1), "dialog Dialog_Settings set 1012 0; set 1013 2; "
                                                   "set 1031 1; set 1032 1; set 1012 5; report; "
                                                   "click 1"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto reports = reportsOf(run.err, "Dialog_Settings");
    ASSERT_EQ(reports.size(), 1u) << run.err;
    for (const long tag : {1063, 1013, 1031, 1032})
        EXPECT_FALSE(reports[0].controls.at(tag).enabled) << tag;
    const std::vector<int> values = settingsIn(settingsLines());
    // Checked before the values are indexed by the kSetting constants, which would otherwise read
    // past the end of a short list.
    ASSERT_EQ(values.size(), 23u);
    EXPECT_EQ(values[kSettingDngCompatibility], 5);
    EXPECT_EQ(values[kSettingDngVersion], 2);
    EXPECT_EQ(values[kSettingDngUncompressed], 1);
    EXPECT_EQ(values[kSettingDngLinear], 1);
}

// "Keep Converted Files" for the route's converter: Yes shows the location
// and keeps the converted file beside the raw file; No goes back to "Delete
// after opening", and the converted file goes once it is open.
TEST_F(SettingsDialogRun, TheKeepQuestionDecidesWhatTheConversionLeaves) {
    // The same controls have different tags on the two pages, and each converter has its own
    // policy setting; one row holds what belongs to one route.
    const struct {
        int route;
        int policyTag, locationTag, besideTag, policySetting;
    } routes[] = {{1, 1017, 1010, 1036, kSettingDngCachePolicy},
                  {2, 1018, 1014, 1037, kSettingTiffCachePolicy}};
    for (const auto& r : routes) {
        for (const bool yes : {true, false}) {
            SCOPED_TRACE("route " + std::to_string(r.route) + (yes ? " Yes" : " No"));
            // A new raw file for every answer: the sample.dng kept after Yes would otherwise still
            // be there when No is checked.
            const fs::path raw = freshRaw();
            // The question is answered during the "set", before "report" runs, so the report
            // already shows the outcome: index 2 after Yes, index 0 after No.
            const HostRun run = openWith(
                raw, {throughSettings(r.route),
                      "dialog Dialog_Settings set " + std::to_string(r.policyTag) +
                          " 2; report; click 1",
                      yes ? "alert Yes" : "alert No"});
            ASSERT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_TRUE(mentions(run, "alert shown: A 25 megapixel TIFF/DNG file")) << run.err;
            const auto reports = reportsOf(run.err, "Dialog_Settings");
            ASSERT_EQ(reports.size(), 1u) << run.err;
            const auto& shown = reports[0].controls;
            EXPECT_EQ(shown.at(r.policyTag).value, yes ? "index=2" : "index=0");
            EXPECT_EQ(shown.at(r.locationTag).visible, yes);
            EXPECT_EQ(shown.at(r.besideTag).visible, !yes);
            EXPECT_TRUE(mentions(run, "document name=")) << run.out;
            EXPECT_EQ(fs::exists(raw.parent_path() / "sample.dng"), yes)
                << "kept beside the raw file only on Yes";
            // Holds for both answers: after Yes the converted file lies beside the raw file, after
            // No it has been deleted.
            EXPECT_TRUE(cacheFiles().empty());
            EXPECT_EQ(settingsIn(settingsLines())[r.policySetting], yes ? 2 : 0);
        }
    }
}

TEST_F(SettingsDialogRun, TiffOutputAsksTheHostsQuestionAndYesMakesTheSameOpenATiff) {
    // The question's wording depends on the host, while the answer decides the format: No leaves
    // the output at DNG.
    const struct {
        const char* host;
        const char* version;
        const char* answer;
        const char* question;
        const char* read; // what Camera Raw opened
    } cases[] = {
        {"photoshop", "20", "Yes", "the used lens will not be preselected", "sample.tiff"},
        {"photoshop", "20", "No", "the used lens will not be preselected", "sample.dng"},
        {"elements", "11", "Yes", "the lens correction and CA removal options", "sample.tiff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + c.answer);
        const fs::path raw = freshRaw();
        const HostRun run = openWith(
            raw,
            {throughSettings(2), "dialog Dialog_Settings set 1212 1; click 1",
             std::string("alert ") + c.answer},
            {"--host", c.host, "--version", c.version});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_TRUE(
            mentions(run, std::string("alert shown: If Zentavo Converter outputs to TIFF format, ") +
                              c.question))
            << run.err;
        EXPECT_TRUE(mentions(run, "(with ZVC)")) << run.err;
        const auto read = readByCameraRaw(run);
        // Exactly one file, so Camera Raw did not read a DNG as well as the TIFF.
        ASSERT_EQ(read.size(), 1u) << run.err;
        EXPECT_EQ(fs::path(read[0]).filename(), c.read);
    }
}

// The correction made for the camera of the file being opened already cuts
// the conversion of that open: margins top, left, right, bottom.
TEST_F(SettingsDialogRun, ANewCorrectionCutsTheSameOpensConversion) {
    // The baseline, run while no correction exists yet: it shows that the smaller size further
    // down comes from the correction and not from the conversion itself.
    const HostRun plain = openWith(freshRaw(), {"dialog Dialog_Zentavo set 1010 2; click 1"});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    ASSERT_EQ(documentSize(plain), "600x400") << plain.out;

    // Choosing index 0 in popup 1020 adds a new correction. Its dialog runs to its end before the
    // settings dialog goes on to "click 1".
    const HostRun run = openWith(
        freshRaw(), {throughSettings(2), "dialog Dialog_Settings set 1020 0; click 1",
                     "dialog Dialog_RawCorrection report; set 1023 100; set 1024 60; "
                     "set 1025 40; set 1026 20; click 1"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err.find("cannot do"), std::string::npos) << run.err;
    const auto reports = reportsOf(run.err, "Dialog_RawCorrection");
    ASSERT_EQ(reports.size(), 1u) << run.err;
    EXPECT_EQ(reports[0].title, "Raw Correction");
    EXPECT_EQ(reports[0].controls.at(1021).text, "Lumetra LX-1");
    // 1005 is the Delete button, and a correction that is only being added cannot be deleted yet.
    EXPECT_FALSE(reports[0].controls.at(1005).enabled);
    EXPECT_EQ(documentSize(run), "500x280") << run.out;
    EXPECT_EQ(test::readWholeFile(correctionFile()),
              listFileOf({{"Lumetra", "LX-1", 0, {100, 60, 40, 20}, 0}}));
}

// Of three entries, the second (the opened camera's) is edited in one
// session and deleted in the next: the others stay as they were, in order,
// and each conversion follows the list as it is then.
TEST_F(SettingsDialogRun, EditingAndDeletingTheSecondOfThreeEntries) {
    // The neighbours differ from the edited entry in every field, so values written to the wrong
    // entry show up in the file comparison.
    const Entry nikon{"Nikon", "D1", 2, {1, 2, 3, 4}, 0};
    const Entry canon{"Canon", "EOS D30", 0, {0, 0, 0, 8}, 1};
    // The temporary stream is closed at the end of this statement, so the whole list is on disk
    // before the host starts.
    std::ofstream(correctionFile())
        << listFileOf({nikon, {"Lumetra", "LX-1", 3, {100, 60, 40, 20}, 0}, canon});

    // Index 0 of popup 1020 adds, so index 2 is the second entry. The report comes before the
    // edits and shows the loaded values. With top and bottom at 0 only the width is still cut:
    // 600-60-40 = 500, height 400.
    const HostRun edit = openWith(
        freshRaw(), {throughSettings(2), "dialog Dialog_Settings set 1020 2; click 1",
                     "dialog Dialog_RawCorrection report; set 1023 0; set 1026 0; click 1"});
    ASSERT_EQ(edit.exitStatus, 0) << edit.err;
    const auto before = reportsOf(edit.err, "Dialog_RawCorrection");
    ASSERT_EQ(before.size(), 1u) << edit.err;
    EXPECT_EQ(before[0].controls.at(1023).text, "100");
    EXPECT_EQ(before[0].controls.at(1010).value, "index=3");
    EXPECT_TRUE(before[0].controls.at(1005).enabled);
    EXPECT_EQ(documentSize(edit), "500x400") << edit.out;
    EXPECT_EQ(test::readWholeFile(correctionFile()),
              listFileOf({nikon, {"Lumetra", "LX-1", 3, {0, 60, 40, 0}, 0}, canon}));

    // The entry still cuts 60 and 40 from the sides at this point, so a full 600x400 shows that
    // the deletion already counts for this open. The settings report follows the correction
    // dialog, which is why it can show the popup back at index 0.
    const HostRun remove = openWith(
        freshRaw(), {throughSettings(2), "dialog Dialog_Settings set 1020 2; report; click 1",
                     "dialog Dialog_RawCorrection click 1005"});
    ASSERT_EQ(remove.exitStatus, 0) << remove.err;
    const auto settings = reportsOf(remove.err, "Dialog_Settings");
    ASSERT_EQ(settings.size(), 1u) << remove.err;
    EXPECT_EQ(settings[0].controls.at(1020).value, "index=0") << "the popup was rebuilt";
    EXPECT_EQ(documentSize(remove), "600x400") << remove.out;
    EXPECT_EQ(test::readWholeFile(correctionFile()), listFileOf({nikon, canon}));
}

// Both dialogs are cancelled, yet the stored correction still applies to the open. Had the top
// margin of 0 been taken over, the document would be 500x380 instead of 500x280.
TEST_F(SettingsDialogRun, CancelInTheCorrectionDialogChangesNothing) {
    const std::string list = listFileOf({{"Lumetra", "LX-1", 3, {100, 60, 40, 20}, 0}});
    std::ofstream(correctionFile()) << list;
    const HostRun run = openWith(
        freshRaw(), {throughSettings(2), "dialog Dialog_Settings set 1020 1; click 2",
                     "dialog Dialog_RawCorrection set 1023 0; click 2"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(documentSize(run), "500x280") << run.out;
    EXPECT_EQ(test::readWholeFile(correctionFile()), list);
}

TEST_F(SettingsDialogRun, AGermanHostShowsBothDialogsInGerman) {
    // The settings report is taken before 1020 is touched, so it shows the dialog as it opened.
    const HostRun run = openWith(
        freshRaw(), {throughSettings(2), "dialog Dialog_Settings report; set 1020 0; click 2",
                     "dialog Dialog_RawCorrection report; click 2"},
        {"--language", "de"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto settings = reportsOf(run.err, "Dialog_Settings");
    ASSERT_EQ(settings.size(), 1u) << run.err;
    EXPECT_EQ(settings[0].title, "Einstellungen");
    EXPECT_EQ(settings[0].controls.at(1073).text, "Rawkorrektur");
    EXPECT_EQ(settings[0].controls.at(1018).text, "Nach Öffnen löschen");
    EXPECT_EQ(settings[0].controls.at(1020).text, "Neue hinzufügen…");
    const auto correction = reportsOf(run.err, "Dialog_RawCorrection");
    ASSERT_EQ(correction.size(), 1u) << run.err;
    EXPECT_EQ(correction[0].title, "Rawkorrektur");
    // Captions by control tag. 1010 is a popup, so its text is the chosen item, here that of a new
    // correction. The comparison is byte for byte, so the umlauts must arrive in this source
    // file's encoding.
    const std::map<long, std::string> german = {
        {1, "OK"},       {2, "Abbruch"},           {1005, "Löschen"},
        {1060, "Kamera"}, {1069, "Farbreparatur"}, {1070, "Ränder Beschneiden"},
        {1030, "Vier-Farben-Sensor"}, {1010, "Aus"}};
    for (const auto& [tag, caption] : german)
        EXPECT_EQ(correction[0].controls.at(tag).text, caption) << tag;
}

// No raw file is open in the About box, so there is no camera to correct: choosing to add one must
// bring the note in the host's language instead of the correction dialog, and must not create a
// correction file.
TEST_F(SettingsDialogRun, FromTheAboutBoxTheCorrectionAsksForARawFileFirst) {
    for (const auto& [language, note] :
         {std::pair{"en", "Please open a raw file to use this feature."},
          std::pair{"de", "Bitte öffnen Sie zuerst eine Rawdatei, um diese Funktion zu verwenden."}}) {
        const HostRun run =
            about({throughSettings(2, "click 2"), "dialog Dialog_Settings set 1020 0; click 2",
                   "alert OK"},
                  {"--language", language});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_TRUE(mentions(run, std::string("alert shown: Zentavo | ") + note)) << run.err;
        EXPECT_FALSE(mentions(run, "dialog shown: Dialog_RawCorrection")) << run.err;
        EXPECT_FALSE(fs::exists(correctionFile()));
    }
}

} // namespace
