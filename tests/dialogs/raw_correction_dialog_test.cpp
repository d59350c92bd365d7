// The raw-correction dialog run as the plug-in runs it, for the camera of a
// real raw file the converter identified: the entry it edits, what OK stores
// and writes, Delete, Cancel, the note without a camera, and German.
#include "converter/pipeline/converter.h"
#include "converter/pipeline/hooks.h"
#include "dialog_fixture.h"
#include "dialogs/Dialog_RawCorrection.h"
#include "format/alert_recorder.h"
#include "metadata/plugin_corrections.h"
#include "metadata/raw_correction.h"
#include "os/scripted_user.h"
#include "support/test_support.h"

#include <fstream>

namespace fs = std::filesystem;
using namespace zentavo;
using zentavo::test::linesStartingWith;

namespace {

const char* const kCorrection = "Dialog_RawCorrection";

// Each test fills the global list rawCorrection, plays a user script through ask() and then
// compares the list, the list file or the text the dialog run left in log. Most first identify the
// Canon, since the entry that OK stores takes its make and model from the identified camera.
class RawCorrectionDialog : public test::MainDialogTest {
  protected:
    void SetUp() override {
        MainDialogTest::SetUp();
        // The list is global, so entries left by an earlier test would shift the indexes and
        // counts that the tests here rely on.
        rawCorrection.clear();
    }
    void TearDown() override {
        rawCorrection.clear();
        MainDialogTest::TearDown();
    }

    // The converter identifies the raw file of a Canon EOS D30.
    void identifyCanon() {
        ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_d30.crw");
        // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
        // on without an identified Canon.
        ASSERT_EQ(converter::zentavoConverterIdentify(chooseFile(source).c_str()), 1);
    }

    // An index of 0 asks for a new entry, and n stands for the list's entry n - 1. The result is 1
    // after OK or Delete and 0 after Cancel or when no camera is known.
    int ask(int index, const std::vector<std::string>& answers) {
        // The script must be in place before the call, because askForCorrection returns only when
        // the dialog or alert has been answered. Stderr is captured around that one call, so log
        // holds this run alone and replaces the text of the run before.
        os::setScript(answers);
        ::testing::internal::CaptureStderr();
        const int result = askForCorrection(index);
        log = ::testing::internal::GetCapturedStderr();
        return result;
    }

    fs::path listFile() const {
        return home_ / "Library/Preferences/CobaltHarbour/Zentavo/ZentavoCorrection.ini";
    }
    std::string listText() const { return test::readWholeFile(listFile()); }
};

using Entries = std::vector<RAWCORRECT>;

// Compares the four margins element by element, because == on the arrays themselves would compare
// addresses.
bool same(const RAWCORRECT& a, const RAWCORRECT& b) {
    return a.make == b.make && a.model == b.model && a.badColorFix == b.badColorFix &&
           std::equal(a.cropMargins, a.cropMargins + 4, b.cropMargins) &&
           a.fourColorSensor == b.fourColorSensor;
}

void expectList(const Entries& expected) {
    // The sizes must agree before the loop indexes both lists; on a mismatch the helper returns
    // here instead of reading past the shorter one.
    ASSERT_EQ(rawCorrection.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(same(rawCorrection[i], expected[i]))
            << "entry " << i << ": " << rawCorrection[i].make << " " << rawCorrection[i].model;
}

// The list file as the list's own writer makes it.
std::string fileOf(const Entries& entries) {
    // The second line is the number of entries, and each entry then takes eight lines: make,
    // model, colour fix, four margins and the four-colour flag. For kNikon alone the lines are
    // Zentavo2.0, 1, Nikon, D1, 2, 1, 1, 1, 1, 0.
    std::string text = "Zentavo2.0\n" + std::to_string(entries.size()) + "\n";
    for (const RAWCORRECT& e : entries) {
        text += e.make + "\n" + e.model + "\n" + std::to_string(e.badColorFix) + "\n";
        for (int margin : e.cropMargins)
            text += std::to_string(margin) + "\n";
        text += std::to_string(int(e.fourColorSensor)) + "\n";
    }
    return text;
}

const RAWCORRECT kNikon{"Nikon", "D1", 2, {1, 1, 1, 1}, 0};
const RAWCORRECT kLumetra{"Lumetra", "LX-1", 4, {10, 20, 30, 40}, 1};

TEST_F(RawCorrectionDialog, ANewEntryStoresTheFieldsAsWholeNumbersAndIsWrittenAtOnce) {
    identifyCanon();
    rawCorrection = {kNikon};
    // The report comes before the set steps, so the reported values are those the dialog opened
    // with. The margins typed afterwards are stored as 100 for "100", 60 for "-60" (the sign is
    // dropped), 40 for " 40 " (blanks are ignored) and 0 for "twenty" (no number).
    EXPECT_EQ(ask(0, {"dialog Dialog_RawCorrection report; set 1010 5; set 1023 100; "
                      "set 1024 -60; set 1025 \" 40 \"; set 1026 twenty; set 1030 1; click 1"}),
              1);
    EXPECT_EQ(log.find("cannot do"), std::string::npos) << log;
    const std::string camera = reportedBy(kCorrection, 1021);
    EXPECT_NE(camera.find("\"Canon EOS D30\""), std::string::npos) << camera;
    EXPECT_NE(reportedBy(kCorrection, 1005).find(" disabled "), std::string::npos)
        << "nothing to delete for a new entry";
    EXPECT_NE(reportedBy(kCorrection, 1010).find("index=0 \"Off\""), std::string::npos);
    for (const int tag : {1023, 1024, 1025, 1026})
        EXPECT_NE(reportedBy(kCorrection, tag).find("text \"0\""), std::string::npos) << tag;
    // The new entry goes behind the existing one, which stays as it was.
    const Entries expected = {kNikon, {"Canon", "EOS D30", 5, {100, 60, 40, 0}, 1}};
    expectList(expected);
    EXPECT_EQ(listText(), fileOf(expected));
}

// With two entries for the camera, "Add New…" edits the first; the lookup
// uses the last.
TEST_F(RawCorrectionDialog, AddNewForACameraWithEntriesEditsTheFirstOfThem) {
    identifyCanon();
    const RAWCORRECT first{"Canon", "EOS D30", 1, {5, 6, 7, 8}, 0};
    const RAWCORRECT second{"Canon", "EOS D30", 2, {0, 0, 0, 0}, 1};
    rawCorrection = {kNikon, first, second};
    EXPECT_EQ(ask(0, {"dialog Dialog_RawCorrection report; set 1023 9; click 1"}), 1);
    // The colour fix popup stands on the entry's own value: first holds 1, which is the item
    // "4096", while second would give index 2.
    EXPECT_NE(reportedBy(kCorrection, 1010).find("index=1 \"4096\""), std::string::npos)
        << reportedBy(kCorrection, 1010);
    EXPECT_NE(reportedBy(kCorrection, 1026).find("text \"8\""), std::string::npos);
    EXPECT_NE(reportedBy(kCorrection, 1005).find(" enabled "), std::string::npos);
    // Only the first margin was typed, 5 becoming 9; the other fields must come back from the
    // dialog unchanged.
    RAWCORRECT edited = first;
    edited.cropMargins[0] = 9;
    expectList({kNikon, edited, second});
    int fix = 0, margins[4] = {}, fourColor = 0;
    // The lookup finds fix 2 and four-colour 1, the values of second, so editing first has no
    // effect on what is looked up for this camera.
    ASSERT_TRUE(getRawCorrection("Canon", "EOS D30", &fix, margins, &fourColor));
    EXPECT_EQ(fix, 2);
    EXPECT_EQ(fourColor, 1);
}

TEST_F(RawCorrectionDialog, AnotherCamerasEntryConfirmedBelongsToTheCurrentCamera) {
    identifyCanon();
    rawCorrection = {kNikon, kLumetra};
    // Index 2 is kLumetra, the second entry. OK puts the identified camera's make and model into
    // that same entry and keeps its fix 4, its margins and its flag, so the list still has two
    // entries.
    EXPECT_EQ(ask(2, {"dialog Dialog_RawCorrection report; click 1"}), 1);
    EXPECT_NE(reportedBy(kCorrection, 1021).find("\"Lumetra LX-1\""), std::string::npos)
        << "shows the entry it edits";
    RAWCORRECT moved = kLumetra;
    moved.make = "Canon";
    moved.model = "EOS D30";
    expectList({kNikon, moved});
    EXPECT_EQ(listText(), fileOf({kNikon, moved}));
}

TEST_F(RawCorrectionDialog, DeletingTheSecondOfThreeKeepsTheOthersInOrder) {
    identifyCanon();
    const RAWCORRECT canon{"Canon", "EOS D30", 3, {100, 0, 0, 0}, 0};
    rawCorrection = {kNikon, canon, kLumetra};
    // Done before the dialog opens, so that deleting the entry has an active correction to reset;
    // the last check expects the first margin to be -1 afterwards.
    converter::getRawCorrection("Canon", "EOS D30"); // the converter's active correction
    // The 55 typed before Delete must leave no trace: the entry goes as a whole and the result is
    // 1, as for OK.
    EXPECT_EQ(ask(2, {"dialog Dialog_RawCorrection set 1023 55; click 1005"}), 1);
    expectList({kNikon, kLumetra});
    EXPECT_EQ(listText(), fileOf({kNikon, kLumetra}));
    EXPECT_EQ(converter::zentavo_CropMargins[0], -1) << "the active correction was not reset";
}

TEST_F(RawCorrectionDialog, CancelChangesNeitherListNorFile) {
    identifyCanon();
    rawCorrection = {kNikon, kLumetra};
    // Index 0 would add an entry and index 2 would change kLumetra. Nothing else in this test
    // writes the list, so the file must not exist at all after either Cancel.
    for (const int index : {0, 2}) {
        EXPECT_EQ(ask(index, {"dialog Dialog_RawCorrection set 1010 3; set 1023 7; click 2"}), 0);
        expectList({kNikon, kLumetra});
        EXPECT_FALSE(fs::exists(listFile()));
    }
}

TEST_F(RawCorrectionDialog, ANumberBeyondTheListIsANewEntry) {
    identifyCanon();
    rawCorrection = {kNikon};
    // Index 7 with one entry in the list behaves like index 0: Delete is disabled, and OK appends
    // the camera even with all values left at zero.
    EXPECT_EQ(ask(7, {"dialog Dialog_RawCorrection report; click 1"}), 1);
    EXPECT_NE(reportedBy(kCorrection, 1005).find(" disabled "), std::string::npos);
    expectList({kNikon, {"Canon", "EOS D30", 0, {0, 0, 0, 0}, 0}});
}

TEST_F(RawCorrectionDialog, AListFileThatCannotBeWrittenLeavesTheChangeInMemory) {
    identifyCanon();
    // Takes away the folder in which the list file would be created. The dialog still answers 1
    // and the entry stays in memory.
    fs::remove_all(home_ / "Library");
    EXPECT_EQ(ask(0, {"dialog Dialog_RawCorrection set 1024 12; click 1"}), 1);
    expectList({{"Canon", "EOS D30", 0, {0, 12, 0, 0}, 0}});
    EXPECT_FALSE(fs::exists(listFile()));
}

TEST_F(RawCorrectionDialog, WithoutAKnownCameraTheUserIsAskedToOpenARawFile) {
    const fs::path notRaw = files_ / "notes.txt";
    std::ofstream(notRaw) << "no raw file\n";
    // The result is not checked here; the call is made so that the last file given to the
    // converter is one without a camera.
    converter::zentavoConverterIdentify(notRaw.c_str());
    for (const bool german : {false, true}) {
        // A new recorder for each language, so that exactly one alert is counted per run.
        test::AlertRecorder alerts;
        becomeHost({false, 20, german});
        EXPECT_EQ(ask(0, {"alert OK"}), 0);
        ASSERT_EQ(alerts.texts.size(), 1u) << log;
        EXPECT_EQ(alerts.texts[0],
                  german ? "Zentavo | Bitte öffnen Sie zuerst eine Rawdatei, um diese Funktion "
                           "zu verwenden."
                         : "Zentavo | Please open a raw file to use this feature.");
        // The alert takes the place of the dialog: no line of the log may come from the dialog
        // itself.
        EXPECT_TRUE(linesStartingWith(log, "dialog Dialog_RawCorrection").empty()) << log;
    }
    EXPECT_TRUE(rawCorrection.empty());
}

TEST_F(RawCorrectionDialog, AGermanHostShowsTheGermanTitleAndCaptions) {
    identifyCanon();
    becomeHost({false, 20, true});
    ask(0, {"dialog Dialog_RawCorrection report; click 2"});
    EXPECT_EQ(linesStartingWith(log, "dialog Dialog_RawCorrection: title \"Rawkorrektur\"").size(),
              1u)
        << log;
    // Captions are searched with their quotes, so a longer caption that merely contains the German
    // word does not pass.
    for (const TaggedCaption& row : optionString3DE)
        EXPECT_NE(reportedBy(kCorrection, row.tag).find(std::string("\"") + row.caption + "\""),
                  std::string::npos)
            << reportedBy(kCorrection, row.tag);
    EXPECT_NE(reportedBy(kCorrection, 1010).find("index=0 \"Aus\""), std::string::npos);
}

} // namespace
