/*
 * Drives a small real dialog through runModalDialog with scripted steps instead of a person.
 * Controls are found by their "tag" property, and a script line applies to a dialog only if it
 * carries the name passed to runModalDialog. The tests then look at three things: the dialog's
 * result, the state left in its controls, and the messages on stderr. Each test sets its script
 * before running the dialog, and the fixture empties it afterwards so that leftover answers cannot
 * reach another test.
 */
#include "os/scripted_user.h"
#include "shared/messages/ProgressSpinner.h"
#include "shared/messages/modal_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zentavo;

namespace {

// The tag is stored as a dynamic property of a 64-bit type. Scripts and findControlByTag address a
// control by this number.
QWidget* tagged(QWidget* control, qint64 tag) {
    control->setProperty("tag", tag);
    return control;
}

// A small dialog of the kind the plug-ins load from their layouts.
class TestDialog : public QDialog {
  public:
    // The controls already exist here, since their member initializers run before this body. Tags
    // 1 and 2 belong to the buttons that accept and reject, so "click 1" ends in Accepted and
    // "click 2" in Rejected.
    TestDialog() {
        route->addItems({"Adobe Camera Raw", "Adobe DNG Converter", "Zentavo Converter"});
        tagged(route, 1010);
        tagged(smartObject, 1031);
        tagged(name, 1040);
        list->addItems({"first", "second", "third"});
        tagged(list, 1020);
        tagged(ok, 1);
        tagged(cancel, 2);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        // What the dialog itself does when the user picks a route.
        connect(route, &QComboBox::activated, this, [this](int index) { picked = index; });
    }

    // The controls are children of the dialog, which deletes them; nothing else may delete them
    // while it lives.
    QComboBox* route = new QComboBox(this);
    QCheckBox* smartObject = new QCheckBox(this);
    QLineEdit* name = new QLineEdit(this);
    QListWidget* list = new QListWidget(this);
    QPushButton* ok = new QPushButton("OK", this);
    QPushButton* cancel = new QPushButton("Cancel", this);
    // Stays -1 until the combo box emits activated. Qt sends that signal for a user's choice but
    // not for setCurrentIndex, so this tells a played choice from a merely changed index.
    int picked = -1;
};

class ModalDialogTest : public ::testing::Test {
  protected:
    void TearDown() override { os::setScript({}); }
};

} // namespace

TEST_F(ModalDialogTest, AnAnswerWorksTheControlsByTag) {
    TestDialog dialog;
    // Steps are separated by semicolons, and a text with a space stands in quotes. List positions
    // count from 0: "set 1010 2" picks "Zentavo Converter" and "set 1020 1" picks "second".
    os::setScript({"dialog Dialog_Test set 1010 2; set 1031 1; set 1040 \"My Camera\"; "
                   "set 1020 1; click 1"});
    EXPECT_EQ(runModalDialog(dialog, "Dialog_Test"), QDialog::Accepted);
    EXPECT_EQ(dialog.route->currentIndex(), 2);
    EXPECT_EQ(dialog.picked, 2) << "the dialog saw the choice as from a person";
    EXPECT_TRUE(dialog.smartObject->isChecked());
    EXPECT_EQ(dialog.name->text(), "My Camera");
    EXPECT_EQ(dialog.list->currentRow(), 1);
    EXPECT_EQ(findControlByTag(dialog, 1031), dialog.smartObject);
    // A tag that no control carries gives null, so callers have to check the result.
    EXPECT_EQ(findControlByTag(dialog, 999), nullptr);
}

TEST_F(ModalDialogTest, CancelAndTheDefaultButton) {
    {
        TestDialog dialog;
        os::setScript({"dialog Dialog_Test click 2"});
        EXPECT_EQ(runModalDialog(dialog, "Dialog_Test"), QDialog::Rejected);
    }
    {
        // The answer belongs to another dialog: this one gets the default.
        TestDialog dialog;
        os::setScript({"dialog Dialog_Settings click 2"});
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(runModalDialog(dialog, "Dialog_Test"), QDialog::Accepted);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("no answer for dialog Dialog_Test"), std::string::npos) << log;
        // The answer for Dialog_Settings is still waiting: a dialog must not use up a line
        // addressed to another one.
        EXPECT_EQ(os::pendingAnswers().size(), 1u);
    }
    {
        // Steps that leave the dialog open end with the default button.
        TestDialog dialog;
        // Only the first step can be done: the combo box has items 0 to 2, no control has tag
        // 4711, and the last word is no known step. A failed step is logged and the following ones
        // still run, which is why all three messages are expected.
        os::setScript({"dialog Dialog_Test set 1031 1; set 1010 7; set 4711 1; frobnicate"});
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(runModalDialog(dialog, "Dialog_Test"), QDialog::Accepted);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(dialog.smartObject->isChecked());
        EXPECT_EQ(dialog.route->currentIndex(), 0) << "no item 7";
        EXPECT_NE(log.find("cannot do \"set 1010 7\""), std::string::npos) << log;
        EXPECT_NE(log.find("cannot do \"set 4711 1\": no control with that tag"), std::string::npos)
            << log;
        EXPECT_NE(log.find("cannot do \"frobnicate\""), std::string::npos) << log;
        EXPECT_NE(log.find("pressing default button"), std::string::npos) << log;
    }
}

// Both steps aim at disabled controls. The refused click on Cancel leaves the dialog open, so the
// default button ends it and the result is Accepted.
TEST_F(ModalDialogTest, ADisabledControlCannotBeWorked) {
    TestDialog dialog;
    dialog.smartObject->setEnabled(false);
    dialog.cancel->setEnabled(false);
    os::setScript({"dialog Dialog_Test set 1031 1; click 2"});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runModalDialog(dialog, "Dialog_Test"), QDialog::Accepted) << "Cancel was pressed";
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(dialog.smartObject->isChecked());
    EXPECT_NE(log.find("cannot do \"set 1031 1\": the control is disabled"), std::string::npos)
        << log;
    EXPECT_NE(log.find("cannot do \"click 2\": the control is disabled"), std::string::npos) << log;
}

TEST_F(ModalDialogTest, WaitLetsTheDialogFinishAndReportShowsWhatAPersonSees) {
    TestDialog dialog;
    dialog.setWindowTitle("Test 1.0");
    auto* picture = new QLabel(&dialog);
    tagged(picture, 1008);
    // The spinner has no tag; the report identifies it by its object name, hence "spinner progr".
    auto* spinner = new ProgressSpinner(&dialog);
    spinner->setObjectName("progr");
    dialog.smartObject->setText("Open as Smart Object");
    // Busy for a moment after it is up, then the picture arrives.
    dialog.setProperty("busy", true);
    // The timer fires inside the dialog's own event loop, about 50 ms after the start. Only then
    // do the picture, the hidden spinner and the cleared "busy" exist, so the expected report
    // lines fail if "wait" does not hold the script back. The captured locals outlive the run
    // because runModalDialog returns before the test ends.
    QTimer::singleShot(50, &dialog, [&] {
        picture->setPixmap(QPixmap(64, 48));
        spinner->hide();
        dialog.setProperty("busy", false);
    });
    // "wait" must stand before "report", or the report would show the unfinished state. The final
    // click closes the dialog as rejected.
    os::setScript({"dialog Dialog_Test set 1010 1; wait; report; click 2"});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runModalDialog(dialog, "Dialog_Test"), QDialog::Rejected);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Each expected text ends in a line break, so nothing may follow it on its line. The order of
    // the report lines is not checked.
    for (const char* line : {
             "dialog Dialog_Test: title \"Test 1.0\"\n",
             "dialog Dialog_Test: 1010 enabled shown popup index=1 \"Adobe DNG Converter\"\n",
             "dialog Dialog_Test: 1031 enabled shown checkbox checked=0 \"Open as Smart Object\"\n",
             "dialog Dialog_Test: 1008 enabled shown label image=64x48 \"\"\n",
             "dialog Dialog_Test: 1040 enabled shown text \"\"\n",
             "dialog Dialog_Test: 2 enabled shown button \"Cancel\"\n",
             "dialog Dialog_Test: spinner progr hidden\n",
         })
        EXPECT_NE(log.find(line), std::string::npos) << line << "in:\n" << log;
}
