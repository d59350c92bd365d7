/*
 * Raises the program's alerts while a script answers for the user, then checks the returned button
 * number and what the box showed. A test queues answers with scriptAnswers, calls an alert
 * function and reads the snapshot that AlertRecorder took at the box's show event. Snapshots pile
 * up in one list, so a test that inspects several alerts clears it between calls, as only()
 * expects exactly one. The language and the script outlive a single test, so the fixture resets
 * them. A QApplication must exist before the fixture is built, because the recorder installs
 * itself on qApp.
 */
#include "os/scripted_user.h"
#include "shared/messages/alerts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zentavo {
// Declared here by hand, so the type and namespace must match the definition. In the cases below,
// 0 gives the captions Cancel, Yes and No, and 1 gives Abbruch, Ja and Nein.
extern int32_t hostLanguage;
} // namespace zentavo

using namespace zentavo;

namespace {

// What the user saw of the last alert.
struct ShownAlert {
    QString title, text, informative;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::vector<QString> captions; // in the order the alert names them
    QString defaultCaption;
    // Also true for an alert with fewer than two buttons, where there is nothing to compare.
    bool firstOnTheRight = false;
};

// Watches the application for alerts being shown.
class AlertRecorder : public QObject {
  public:
    AlertRecorder() { qApp->installEventFilter(this); }
    ~AlertRecorder() override { qApp->removeEventFilter(this); }

    // One entry for each show event of a message box, oldest first. The entries are copies, so
    // they stay readable after the box is gone.
    std::vector<ShownAlert> shown;

  protected:
    // Installed on the application, the filter sees the events of all its objects, so the cast
    // picks out the message boxes. It runs before the box handles the event itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && event->type() == QEvent::Show)
            shown.push_back(describe(*box));
        // False lets the event travel on; true would swallow it and the box would never handle its
        // own showing.
        return false;
    }

  private:
    static ShownAlert describe(QMessageBox& box) {
        ShownAlert alert;
        alert.title = box.windowTitle();
        alert.text = box.text();
        alert.informative = box.informativeText();
        alert.icon = box.icon();
        // The alert's own order: by role, Accept, Reject, Action.
        std::vector<QAbstractButton*> buttons;
        // One pass per role makes the order independent of how the box lists its buttons. A button
        // with any other role is left out of the captions.
        for (auto role :
             {QMessageBox::AcceptRole, QMessageBox::RejectRole, QMessageBox::ActionRole})
            for (QAbstractButton* button : box.buttons())
                if (box.buttonRole(button) == role)
                    buttons.push_back(button);
        for (QAbstractButton* button : buttons)
            alert.captions.push_back(button->text());
        // Without a default button the pointer is null and the caption stays empty.
        if (box.defaultButton())
            alert.defaultCaption = box.defaultButton()->text();
        // Compares the first two buttons in role order: with OK at x=200 and Cancel at x=100 this
        // is true. The size test comes first, so buttons[1] is not touched when there is only one
        // button.
        alert.firstOnTheRight = buttons.size() < 2 || buttons[0]->x() > buttons[1]->x();
        return alert;
    }
};

// Turns each answer into one script line: {"OK"} becomes "alert OK". The answer can be a caption
// or a button number, as the cases below use both.
void scriptAnswers(std::initializer_list<const char*> answers) {
    std::vector<std::string> lines;
    for (const char* answer : answers)
        lines.push_back(std::string("alert ") + answer);
    os::setScript(lines);
}

class AlertsTest : public ::testing::Test {
  protected:
    // Tests that set no language rely on 0 for the captions they compare.
    void SetUp() override { hostLanguage = 0; }
    void TearDown() override {
        hostLanguage = 0;
        os::setScript({});
    }

    // Uses EXPECT because ASSERT cannot stand in a function that returns a value; when no alert
    // was shown, the caller goes on with an empty snapshot and reports its own mismatches. The
    // reference points into the recorder's list, so it must not be used after a clear or another
    // alert.
    const ShownAlert& only() {
        EXPECT_EQ(recorder.shown.size(), 1u);
        static const ShownAlert none;
        return recorder.shown.empty() ? none : recorder.shown.back();
    }

    AlertRecorder recorder;
};

std::vector<QString> captions(std::initializer_list<const char*> texts) {
    std::vector<QString> result;
    for (const char* text : texts)
        result.push_back(QString::fromUtf8(text));
    return result;
}

} // namespace

// The expected number is the button's place in the captions, counted from 1. "cancel" shows that
// case does not matter, and "1" and "2" choose by place instead of by caption.
TEST_F(AlertsTest, QuestionsShowTheirTextsAndCaptionsAndReturnTheAnswer) {
    struct Case {
        int32_t language;
        bool yesNo, withCancel;
        const char* answer;
        int32_t expected;
        std::vector<QString> captions;
    } cases[] = {
        {0, false, true, "OK", 1, captions({"OK", "Cancel"})},
        {0, false, true, "cancel", 2, captions({"OK", "Cancel"})},
        {1, false, true, "Abbruch", 2, captions({"OK", "Abbruch"})},
        {1, false, true, "1", 1, captions({"OK", "Abbruch"})},
        {0, false, false, "OK", 1, captions({"OK"})},
        {0, true, false, "Yes", 1, captions({"Yes", "No"})},
        {0, true, false, "No", 2, captions({"Yes", "No"})},
        {1, true, false, "Ja", 1, captions({"Ja", "Nein"})},
        {1, true, false, "2", 2, captions({"Ja", "Nein"})},
    };
    for (const Case& c : cases) {
        // The language must be set before the call, since the captions are compared for that one
        // alert.
        hostLanguage = c.language;
        scriptAnswers({c.answer});
        recorder.shown.clear();
        const int32_t pressed =
            c.yesNo ? MessageBoxYesNo("x", "y") : MessageBox("x", "y", c.withCancel);
        EXPECT_EQ(pressed, c.expected) << c.answer;
        const ShownAlert& alert = only();
        EXPECT_EQ(alert.title, "Zentavo");
        EXPECT_EQ(alert.text, "x") << "the text comes first";
        EXPECT_EQ(alert.informative, "y");
        EXPECT_EQ(alert.icon, QMessageBox::Information);
        EXPECT_EQ(alert.captions, c.captions) << c.answer;
        EXPECT_EQ(alert.defaultCaption, c.captions.front());
        EXPECT_TRUE(alert.firstOnTheRight);
    }
    EXPECT_TRUE(os::pendingAnswers().empty()) << "each alert takes one answer";
}

TEST_F(AlertsTest, WithoutAnAnswerTheDefaultButtonIsPressedAndSaidSo) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxYesNo("Delete?", "y"), 1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  "no answer for alert \"Delete?\": pressing default button Yes"),
              std::string::npos);

    // A wrong answer is reported, and the alert still ends with its default button, so the result
    // is 1 for OK.
    scriptAnswers({"Maybe"});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox("x", "y", true), 1);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("the answer \"Maybe\" names no button"), std::string::npos) << log;
    EXPECT_NE(log.find("pressing default button OK"), std::string::npos) << log;

    // An answer meant for a dialog stays for that dialog.
    os::setScript({"dialog Dialog_Zentavo click 1"});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxYesNo("x", "y"), 1);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(os::pendingAnswers().size(), 1u);
}

TEST_F(AlertsTest, AlertBoxStylesButtonsAndTexts) {
    struct Case {
        int32_t style;
        QMessageBox::Icon icon;
    } styles[] = {{kAlertInformational, QMessageBox::Information},
                  {kAlertWarning, QMessageBox::Warning},
                  {kAlertCritical, QMessageBox::Critical}};
    for (const Case& c : styles) {
        scriptAnswers({"3"});
        recorder.shown.clear();
        // The order of the texts is the reverse of MessageBox: the smaller text comes first and
        // the main text second. The answer "3" presses the third button, which returns 3.
        EXPECT_EQ(AlertBox("below", "Über", "One", "Two", "Three", c.style, kUtf8Encoding), 3);
        EXPECT_EQ(only().icon, c.icon);
        EXPECT_EQ(only().text, QString::fromUtf8("Über"));
        EXPECT_EQ(only().captions, captions({"One", "Two", "Three"}));
    }

    recorder.shown.clear();
    scriptAnswers({"OK"});
    // The byte C3 opens a two-byte character, but a space follows, so the text is not valid UTF-8.
    // The main text "m" is valid, and the alert is still shown.
    AlertBox("bad \xC3 text", "m", "OK", nullptr, "Third", 1, kUtf8Encoding);
    EXPECT_EQ(only().informative, "") << "text that is no UTF-8 is left out";
    EXPECT_EQ(only().captions, captions({"OK", "Third"})) << "a null caption leaves its button out";
}

TEST_F(AlertsTest, InfoShowsTheTextBelowAnEmptyMessage) {
    Info("Done.");
    EXPECT_EQ(only().text, "");
    EXPECT_EQ(only().informative, "Done.");
    EXPECT_EQ(only().captions, captions({"OK"}));
}

TEST_F(AlertsTest, Info2FormatsAndCutsAt2047Bytes) {
    Info2("Title", "%s has %d files", "Folder", 3);
    EXPECT_EQ(only().text, "Title");
    EXPECT_EQ(only().informative, "Folder has 3 files");

    // 3000 bytes exceed the limit, so exactly the first 2047 remain.
    const std::string longText(3000, 'a');
    recorder.shown.clear();
    Info2("Title", "%s", longText.c_str());
    EXPECT_EQ(only().informative.toStdString(), longText.substr(0, 2047));

    // A character cut in two would spoil the whole text; it goes as a whole.
    const std::string cutInTwo = std::string(2046, 'b') + "\xC3\xA9" + "tail";
    recorder.shown.clear();
    // The two-byte character takes bytes 2047 and 2048, so only its first half would fit. The
    // result therefore ends after the 2046 letters, one byte short of the limit.
    Info2("Title", "%s", cutInTwo.c_str());
    EXPECT_EQ(only().informative.toStdString(), std::string(2046, 'b'));

    // Here 2045 letters and the two-byte character make exactly 2047 bytes, so the character stays
    // and only "tail" is dropped. This catches a cut that removes a complete last character.
    const std::string fitsExactly = std::string(2045, 'c') + "\xC3\xA9" + "tail";
    recorder.shown.clear();
    Info2("Title", "%s", fitsExactly.c_str());
    EXPECT_EQ(only().informative.toStdString(), fitsExactly.substr(0, 2047));
}
