// The main dialog through the host stand-in, without --play: the scripted
// user works its real controls by tag, as a person would, and reports what
// it sees; the tests check the dialog, the open that follows and the
// settings file the session leaves.
#include "dialog_run.h"
#include "format/settings.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zentavo;
using zentavo::test::HostRun;
using zentavo::test::mentions;

namespace {

// Reports of the main dialog, in order.
std::vector<test::Report> reportsIn(const std::string& log) {
    return test::reportsOf(log, "Dialog_Zentavo");
}

// Adds a check for thumbnail files to the scripted runs. Only names in Documents that start with
// "preview" count, so other files there do not fail a test.
class MainDialogRun : public test::DialogRunTest {
  protected:
    std::set<std::string> thumbnailsLeft() const {
        std::set<std::string> left;
        for (const std::string& name : test::filesIn(home_ / "Documents"))
            if (name.rfind("preview", 0) == 0)
                left.insert(name);
        return left;
    }
};

// Used where an alert must appear exactly once, which a plain search could not prove.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Routes 0, 1 and 2 all give a 2176x1448 document of depth 16, so its size can't tell them apart;
// the "Converting" message does. Route 3 shows in the document too, as the smaller 8-bit preview.
TEST_F(MainDialogRun, EachRouteChosenInTheDialogIsUsedAndStored) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_d30.crw"); // a camera Camera Raw reads
    const struct {
        int route;
        const char* converting; // null: Camera Raw reads the raw file itself
        const char* document; // what was opened
    } cases[] = {
        {0, nullptr, "size=2176x1448 depth=16"},
        {1, "(with ADC)", "size=2176x1448 depth=16"},
        {2, "(with ZVC)", "size=2176x1448 depth=16"},
        {3, "(with JPX)", "size=1440x960 depth=8"}, // the embedded preview
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("route " + std::to_string(c.route));
        const fs::path raw = copy(source);
        // The report comes before the route is set, so it shows the dialog as it opened. Tag 1010
        // is the converter list and 1 the OK button.
        const HostRun run = openWith(raw, {"dialog Dialog_Zentavo wait; report; set 1010 " +
                                           std::to_string(c.route) + "; click 1"});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_TRUE(mentions(run, "dialog shown: Dialog_Zentavo \"Zentavo 3.10\"")) << run.err;
        const auto reports = reportsIn(run.err);
        // Stops here when the count is wrong, since the checks below index the first report.
        ASSERT_EQ(reports.size(), 1u) << run.err;
        // Width and height shrink by the same factor: 1440 to 282 takes 960 to 188, which keeps
        // the 3:2 shape.
        EXPECT_EQ(reports[0].controls.at(1008).value, "image=282x188") << "the 1440x960 thumbnail, fitted";
        EXPECT_EQ(reports[0].controls.at(1061).text,
                  "Canon EOS D30, ISO 100, 5.0 s, f/5.6, 31 mm, 16-35mm, 2224 x 1456 px");
        if (c.converting)
            EXPECT_TRUE(mentions(run, c.converting)) << run.err;
        else
            EXPECT_FALSE(mentions(run, "Converting")) << run.err;
        EXPECT_TRUE(mentions(run, c.document)) << run.out;
        const auto lines = settingsLines();
        ASSERT_EQ(lines.size(), 33u);
        // The third line of the settings file holds the converter as a digit. The home folder is
        // shared by the four runs, so each one has to replace the route stored by the run before.
        EXPECT_EQ(lines[2], std::to_string(c.route)) << "the choice is kept";
        EXPECT_TRUE(thumbnailsLeft().empty());
    }
}

TEST_F(MainDialogRun, CancelOpensNothingPassesNothingOnAndKeepsTheOptions) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_d30.crw");
    const fs::path raw = copy(source);
    // Read before the run, so the comparison at the end covers the whole file and not only the
    // four options the script changes.
    const std::vector<std::string> before = settingsLines();
    // Ticking 1033 brings up a note, which the second script line answers; after that the dialog
    // is cancelled with button 2. The trace option is there for the selector lines checked below.
    const HostRun run =
        openWith(raw,
                 {"dialog Dialog_Zentavo set 1010 2; set 1031 1; set 1030 0; set 1033 1; click 2",
                  "alert OK"},
                 {"--trace"});
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_TRUE(mentions(run, "Zentavo.plugin selector 1 result -30502")) << run.err;
    // The space after the 1 keeps selectors such as 10 from matching.
    EXPECT_FALSE(mentions(run, "camera-raw: selector 1 ")) << "passed on: " << run.err;
    EXPECT_FALSE(mentions(run, "document name=")) << run.out;
    EXPECT_FALSE(mentions(run, "Converting"));
    EXPECT_EQ(settingsLines(), before);
    EXPECT_TRUE(thumbnailsLeft().empty());
}

// Cancelling the About box still ends with exit status 0, unlike a cancelled open. The picture and
// the file's description must be empty, as there is no raw file to show.
TEST_F(MainDialogRun, TheAboutBoxShowsNoFile) {
    const HostRun run = about({"dialog Dialog_Zentavo report; click 2"}, {"--trace"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(mentions(run, "Zentavo.plugin selector 0 result 0")) << run.err;
    // Looked up in the log itself, because reportsOf skips lines whose first word is not a number.
    EXPECT_TRUE(mentions(run, "dialog Dialog_Zentavo: spinner progr hidden")) << run.err;
    const auto reports = reportsIn(run.err);
    ASSERT_EQ(reports.size(), 1u) << run.err;
    EXPECT_EQ(reports[0].controls.at(1008).value, "image=none");
    EXPECT_EQ(reports[0].controls.at(1061).text, "");
    EXPECT_TRUE(thumbnailsLeft().empty());
}

// The three runs build on each other through the settings file: the first stores the tick, the
// second has to obey it, and the third removes it.
TEST_F(MainDialogRun, DoNotShowIsExplainedOnceAndAltBringsTheDialogBack) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_d30.crw");
    const fs::path raw = copy(source);
    const std::string note = "alert shown: You can access this dialog again from";
    // Ticks, unticks and ticks again, with a single answer for the note: it may appear at the
    // first tick but not at the second.
    const HostRun ticked = openWith(
        raw, {"dialog Dialog_Zentavo set 1033 1; set 1033 0; set 1033 1; click 1", "alert OK"});
    ASSERT_EQ(ticked.exitStatus, 0) << ticked.err;
    EXPECT_EQ(occurrences(ticked.err, note), 1u) << ticked.err;
    EXPECT_EQ(settingsLines()[9], "1");

    // The script is empty, so there is nobody to answer a dialog; the open has to finish without
    // one.
    const HostRun next = openWith(raw, {});
    EXPECT_EQ(next.exitStatus, 0) << next.err;
    EXPECT_FALSE(mentions(next, "dialog shown")) << next.err;
    EXPECT_TRUE(mentions(next, "document name=\"canon_eos_d30.crw\"")) << next.out;

    const HostRun withAlt = openWith(raw, {"dialog Dialog_Zentavo set 1033 0; click 1"}, {"--alt"});
    EXPECT_EQ(withAlt.exitStatus, 0) << withAlt.err;
    EXPECT_TRUE(mentions(withAlt, "dialog shown: Dialog_Zentavo")) << withAlt.err;
    EXPECT_EQ(settingsLines()[9], "0") << "unticked: shown again from now on";
}

// The order of the runs matters, as each starts from the on or off state the last one left in the
// settings file.
TEST_F(MainDialogRun, SwitchingOffAndOn) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_d30.crw");
    const fs::path raw = copy(source);
    // No: everything as it was, the dialog still open.
    const HostRun no =
        openWith(raw, {"dialog Dialog_Zentavo click 1007; report; click 1", "alert No"});
    EXPECT_EQ(no.exitStatus, 0) << no.err;
    EXPECT_TRUE(mentions(no, "alert shown: Do you want to deactivate Zentavo?")) << no.err;
    // The report step stands after the click on 1007, so a report can exist only if the dialog
    // outlived the answer No.
    EXPECT_EQ(reportsIn(no.err).size(), 1u) << "not open after No: " << no.err;
    // The second line holds the switch as a raw byte, 1 for on and 0 for off, not as a digit like
    // the lines for the converter and the "do not show" box.
    EXPECT_EQ(settingsLines()[1], std::string(1, '\x01'));

    // Yes: switched off at once, the open refused as by Cancel, the choice not stored.
    const HostRun yes =
        openWith(raw, {"dialog Dialog_Zentavo set 1010 2; click 1007", "alert Yes"});
    EXPECT_NE(yes.exitStatus, 0);
    EXPECT_FALSE(mentions(yes, "Converting"));
    std::vector<std::string> lines = settingsLines();
    ASSERT_EQ(lines.size(), 33u);
    // Built with a length because a plain "\0" literal would become an empty string and never
    // equal a line holding one zero byte.
    EXPECT_EQ(lines[1], std::string(1, '\0'));
    // The script had chosen converter 2 before switching off; the 0 shows that this choice was
    // dropped while the switch itself was saved.
    EXPECT_EQ(lines[2], "0");

    // The next open goes to Camera Raw from the second call on, without the dialog.
    const HostRun off = openWith(raw, {});
    EXPECT_EQ(off.exitStatus, 0) << off.err;
    EXPECT_FALSE(mentions(off, "dialog shown")) << off.err;
    EXPECT_FALSE(mentions(off, "Zentavo: Opening")) << off.err;
    EXPECT_TRUE(mentions(off, "document name=\"canon_eos_d30.crw\"")) << off.out;

    // The About box switches it on again, even when cancelled.
    const HostRun aboutBox = about({"dialog Dialog_Zentavo click 2"});
    // Closed with Cancel, yet the switch must be on again: here the box only has to be opened.
    EXPECT_EQ(aboutBox.exitStatus, 0) << aboutBox.err;
    EXPECT_EQ(settingsLines()[1], std::string(1, '\x01'));
    const HostRun on = openWith(raw, {"dialog Dialog_Zentavo click 1"});
    EXPECT_EQ(on.exitStatus, 0) << on.err;
    EXPECT_TRUE(mentions(on, "dialog shown: Dialog_Zentavo")) << on.err;
}

// Which controls the dialog enables, over the hosts and versions whose rules
// differ and the Zentavo Converter's output format (DNG or TIFF).
TEST_F(MainDialogRun, ControlsFollowHostVersionConverterAndOutputFormat) {
    // The hosts lie around the limits: smart objects are off in Photoshop 9 and Elements 4 and on
    // from 10 and 5, effects are off in Photoshop 11 and on in 12. With two output formats that
    // makes 18 runs of six reports each.
    const struct {
        const char* host;
        int version;
        bool smartObject;      // the smart-object box is enabled
        bool cameraRawEffects; // the host takes Camera Raw effects from the sidecar
    } hosts[] = {
        {"photoshop", 9, false, false}, {"photoshop", 10, true, false},
        {"photoshop", 11, true, false}, {"photoshop", 12, true, true},
        {"photoshop", 20, true, true},  {"elements", 4, false, false},
        {"elements", 5, true, false},   {"elements", 10, true, true},
        {"elements", 11, true, true},
    };
    // Each row: what is set, then what is enabled in a host that takes the
    // effects while the output is DNG.
    const struct {
        // The three rows for converter 2 show that its lens options need both the Camera Raw
        // dialog and the effects box ticked; taking away either one disables them. Converter 1
        // keeps them even without the dialog.
        int converter;
        bool showCameraRawDialog, effectsTicked;
        bool cachedAndSettings, effects, lensOptions;
    } rows[] = {
        {0, true, true, false, true, true},  {1, false, true, true, true, true},
        {2, true, true, true, true, true},   {2, false, true, true, true, false},
        {2, true, false, true, true, false}, {3, true, true, false, false, false},
    };
    // Each row goes back to converter 0 first, where the effects box can be used in a host that
    // takes effects, then sets its two boxes and last its own converter. All rows go into one
    // script, so the reports come back in row order.
    std::string steps;
    for (const auto& row : rows)
        steps += "set 1010 0; set 1030 " + std::to_string(row.showCameraRawDialog) + "; set 1037 " +
                 std::to_string(row.effectsTicked) + "; set 1010 " + std::to_string(row.converter) +
                 "; report; ";
    for (const auto& host : hosts) {
        for (const int outputFormat : {0, 1}) {
            // The name has to match the settings file of the simulated host, such as Photoshop9 or
            // Elements10. The comparison goes through std::string because comparing two char
            // pointers would compare addresses.
            const std::string name =
                std::string(host.host == std::string("elements") ? "Elements" : "Photoshop") +
                std::to_string(host.version);
            SCOPED_TRACE(name + (outputFormat ? " TIFF" : " DNG"));
            // Starts from the defaults, so the output format is the only setting that differs
            // between the runs, and is saved before the host starts and reads it.
            resetSettings();
            setting[kSettingOutputFormat] = outputFormat;
            saveSettings(name);
            const HostRun run =
                about({"dialog Dialog_Zentavo " + steps + "click 2"},
                      {"--host", host.host, "--version", std::to_string(host.version)});
            ASSERT_EQ(run.exitStatus, 0) << run.err;
            const auto reports = reportsIn(run.err);
            // Must stop on a mismatch, since the loop pairs report i with row i.
            ASSERT_EQ(reports.size(), std::size(rows)) << run.err;
            // TIFF output switches the effects off even in a host that takes them: for Elements 10
            // with TIFF, 1037, 1034 and 1035 are disabled in all six rows, while 1036 and 1005
            // still follow the row.
            const bool effectsHere = host.cameraRawEffects && outputFormat == 0;
            for (size_t i = 0; i < std::size(rows); ++i) {
                const auto& row = rows[i];
                const auto& shown = reports[i].controls;
                SCOPED_TRACE("row " + std::to_string(i));
                EXPECT_EQ(shown.at(1010).value, "index=" + std::to_string(row.converter));
                // Depends on the host alone, so the expected value is the same in each row.
                EXPECT_EQ(shown.at(1031).enabled, host.smartObject);
                EXPECT_EQ(shown.at(1036).enabled, row.cachedAndSettings);
                EXPECT_EQ(shown.at(1005).enabled, row.cachedAndSettings);
                EXPECT_EQ(shown.at(1037).enabled, row.effects && effectsHere);
                EXPECT_EQ(shown.at(1034).enabled, row.lensOptions && effectsHere);
                EXPECT_EQ(shown.at(1035).enabled, row.lensOptions && effectsHere);
            }
        }
    }
}

TEST_F(MainDialogRun, AGermanHostShowsEveryCaptionInGerman) {
    // The alert is answered by its German button. "Nein" leaves the dialog open, which the
    // following click on 2 needs.
    const HostRun run = about({"dialog Dialog_Zentavo report; click 1007; click 2", "alert Nein"},
                              {"--language", "de"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::map<long, std::string> german = {
        {1020, "Raw-Konverter"},
        {1005, "Einstellungen…"},
        {1030, "Camera Raw Dialog anzeigen"},
        {1031, "Als Smartobjekt öffnen"},
        {1036, "Gecachte Datei öffnen falls verfügbar (schneller)"},
        {1037, "Camera Raw Effekte"},
        {1034, "Automatische Objektivkorrektur"},
        {1035, "Chromatische Aberrationen entfernen"},
        {1033, "Nicht anzeigen"},
        {1, "OK"},
        {2, "Abbruch"},
        {1006, "?"},
        {1007, "Aus"},
    };
    const auto reports = reportsIn(run.err);
    ASSERT_EQ(reports.size(), 1u) << run.err;
    // Compares whole captions by tag, so one left in English fails under its own number.
    for (const auto& [tag, caption] : german)
        EXPECT_EQ(reports[0].controls.at(tag).text, caption) << "tag " << tag;
    EXPECT_TRUE(mentions(run, "alert shown: Möchten Sie Zentavo deaktivieren?")) << run.err;
}

TEST_F(MainDialogRun, TheHelpButtonOpensTheInstalledManualOfTheHostsLanguage) {
    // Resolves symbolic links, so the path can be compared as text with the one the host logs. It
    // throws if the plug-in has not been built.
    const fs::path resources =
        fs::canonical(test::buildBundlesFolder() / "Zentavo.plugin/Contents/Resources");
    for (const auto& [language, name] :
         {std::pair{"en", "ZentavoManual.pdf"}, std::pair{"de", "ZentavoManual_de.pdf"}}) {
        // Checked first, so that a manual missing from the build is reported as such and not as a
        // broken Help button.
        ASSERT_TRUE(fs::exists(resources / name)) << "the build did not install " << name;
        const HostRun run = about({"dialog Dialog_Zentavo click 1006; click 2"},
                                  {"--language", language});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        // The line break at the end makes the logged path stop right after the file name.
        EXPECT_TRUE(mentions(run, "workspace: open file " + (resources / name).string() + "\n"))
            << run.err;
    }
}

} // namespace
