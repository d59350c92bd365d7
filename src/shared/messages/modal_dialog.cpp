/*
 * Runs a dialog modally and can work its controls from a prepared answer, finding each one by its
 * "tag" property. runModalDialog queues the answer's steps so that they run once the dialog's
 * event loop has started. Each step sets or clicks a control, waits for the dialog's "busy"
 * property to clear, or prints the state of the controls to standard error. Without a person
 * present, a dialog still open after the steps gets its default button pressed.
 */
#include "shared/messages/modal_dialog.h"

#include "os/scripted_user.h"
#include "os/session.h"
#include "shared/messages/ProgressSpinner.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSpinBox>
#include <QTimer>
#include <charconv>
#include <cstdio>
#include <optional>

namespace zentavo {

namespace {

constexpr qint64 kDefaultButtonTag = 1;
constexpr int kLongestWaitMilliseconds = 60000;

std::optional<long long> numberIn(const std::string& text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number, so "12a" and an empty text give none.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Sets the control to `value` the way a person's input would, so that the
// dialog's own handlers run.
bool setControl(QWidget& control, const std::string& value) {
    const auto number = numberIn(value);
    // Handled before the number check because a line edit takes any text; the controls below need
    // a number.
    if (auto* text = qobject_cast<QLineEdit*>(&control)) {
        text->setText(QString::fromStdString(value));
        // setText does not emit textEdited, which Qt keeps for typed input, so it is emitted by
        // hand. The same holds for activated on the combo box below.
        emit text->textEdited(text->text());
        return true;
    }
    if (!number)
        return false;
    if (auto* popup = qobject_cast<QComboBox*>(&control)) {
        // The value is an index from 0: a popup with 3 entries takes 0 to 2 and refuses the rest.
        if (*number < 0 || *number >= popup->count())
            return false;
        popup->setCurrentIndex(static_cast<int>(*number));
        emit popup->activated(popup->currentIndex());
        return true;
    }
    if (auto* box = qobject_cast<QAbstractButton*>(&control); box && box->isCheckable()) {
        // Clicks only when the state differs, since a click on a box that is already right would
        // turn it over. Values other than 0 mean checked.
        if (box->isChecked() != (*number != 0))
            box->click();
        return true;
    }
    if (auto* spin = qobject_cast<QSpinBox*>(&control)) {
        spin->setValue(static_cast<int>(*number));
        return true;
    }
    if (auto* list = qobject_cast<QAbstractItemView*>(&control); list && list->model()) {
        if (*number < 0 || *number >= list->model()->rowCount())
            return false;
        // The value is a row, and column 0 of it becomes the current item.
        list->setCurrentIndex(list->model()->index(static_cast<int>(*number), 0));
        return true;
    }
    return false;
}

bool clickControl(QWidget& control) {
    auto* button = qobject_cast<QAbstractButton*>(&control);
    if (!button)
        return false;
    button->click();
    return true;
}

// Serves events until the dialog is no longer busy; false when it still is
// after the longest wait.
bool waitWhileBusy(QDialog& dialog) {
    const QDeadlineTimer deadline(kLongestWaitMilliseconds);
    // A dialog that never sets the property reads as not busy, so the wait ends at once.
    while (dialog.property("busy").toBool()) {
        if (deadline.hasExpired())
            return false;
        // The dialog's work may depend on these events. Each pass stops taking new ones after
        // about 20 ms, so that the property and the deadline are looked at again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

std::string quoted(const QString& text) {
    // Line breaks become spaces so that each control stays on one line of the report.
    return "\"" + QString(text).replace('\n', ' ').toStdString() + "\"";
}

// The kind, value and text of a control, as the report shows them.
std::string describeControl(const QWidget& control) {
    if (const auto* popup = qobject_cast<const QComboBox*>(&control))
        return "popup index=" + std::to_string(popup->currentIndex()) + " " +
               quoted(popup->currentText());
    // Must be tested before QAbstractButton, its base class, or check boxes would be reported as
    // plain buttons.
    if (const auto* box = qobject_cast<const QCheckBox*>(&control))
        return std::string("checkbox checked=") + (box->isChecked() ? "1 " : "0 ") +
               quoted(box->text());
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control))
        return "button " + quoted(button->text());
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        // In the screen's points, as the picture appears.
        const QPixmap picture = label->pixmap();
        // A picture of 200 by 100 pixels with a device pixel ratio of 2 is reported as 100x50.
        const QSizeF shown = picture.deviceIndependentSize();
        const std::string image = picture.isNull() ? "none"
                                                   : std::to_string(qRound(shown.width())) + "x" +
                                                         std::to_string(qRound(shown.height()));
        return "label image=" + image + " " + quoted(label->text());
    }
    if (const auto* text = qobject_cast<const QLineEdit*>(&control))
        return "text " + quoted(text->text());
    return std::string("control ") + control.metaObject()->className();
}

void reportDialog(QDialog& dialog, const std::string& what) {
    std::fprintf(stderr, "%s: title %s\n", what.c_str(), quoted(dialog.windowTitle()).c_str());
    for (QWidget* control : dialog.findChildren<QWidget*>()) {
        const QVariant tag = control->property("tag");
        // A tag of 0 is still valid and listed. Widgets without the property are left out, except
        // spinners, which are named by their object name.
        if (tag.isValid())
            std::fprintf(stderr, "%s: %lld %s %s %s\n", what.c_str(), tag.toLongLong(),
                         control->isEnabled() ? "enabled" : "disabled",
                         control->isVisible() ? "shown" : "hidden",
                         describeControl(*control).c_str());
        else if (qobject_cast<ProgressSpinner*>(control))
            std::fprintf(stderr, "%s: spinner %s %s\n", what.c_str(),
                         control->objectName().toStdString().c_str(),
                         control->isVisible() ? "shown" : "hidden");
    }
    std::fflush(stderr);
}

// Why a step on a control could not be done, for the log; empty when the
// step itself is wrong.
const char* reasonFor(const os::AnswerStep& step, bool tagGiven, const QWidget* control) {
    // Only "set" and "click" with a numeric tag address a control, so only they can fail because
    // of one.
    if (!tagGiven || (step.verb != "set" && step.verb != "click"))
        return "";
    if (!control)
        return ": no control with that tag";
    if (!control->isEnabled())
        return ": the control is disabled";
    return "";
}

// One step of an answer; false (said on standard error) when it cannot be done.
bool applyStep(QDialog& dialog, const os::AnswerStep& step, const std::string& what) {
    // The first argument is the tag: "set 3 1" gives the control tagged 3 the value 1. Without a
    // numeric first argument there is no control to work on.
    const auto tag = step.arguments.empty() ? std::nullopt : numberIn(step.arguments[0]);
    QWidget* control = tag ? findControlByTag(dialog, *tag) : nullptr;
    // A person cannot work a control that is disabled.
    const bool usable = control && control->isEnabled();
    bool done = false;
    // The number of arguments is part of the match, so a step with too many or too few words falls
    // through and is reported as not done.
    if (usable && step.verb == "set" && step.arguments.size() == 2)
        done = setControl(*control, step.arguments[1]);
    else if (usable && step.verb == "click" && step.arguments.size() == 1)
        done = clickControl(*control);
    else if (step.verb == "wait" && step.arguments.empty())
        done = waitWhileBusy(dialog);
    else if (step.verb == "report" && step.arguments.empty()) {
        reportDialog(dialog, what);
        done = true;
    }
    if (!done) {
        std::string words = step.verb;
        for (const std::string& argument : step.arguments)
            words += " " + argument;
        std::fprintf(stderr, "%s: cannot do \"%s\"%s\n", what.c_str(), words.c_str(),
                     reasonFor(step, tag.has_value(), control));
    }
    return done;
}

void pressDefaultButton(QDialog& dialog, const std::string& what) {
    os::reportDefaultAnswer(what, "1");
    QWidget* button = findControlByTag(dialog, kDefaultButtonTag);
    // When no control has tag 1, or the one that has it is not a button, the dialog is accepted
    // directly so that it still closes.
    if (!button || !clickControl(*button))
        dialog.accept();
}

} // namespace

QWidget* findControlByTag(QWidget& root, qint64 tag) {
    // Searches all descendants but not the root itself; of several controls with the same tag, the
    // first found is returned.
    for (QWidget* control : root.findChildren<QWidget*>()) {
        const QVariant value = control->property("tag");
        // The validity check matters for tag 0, because a missing property would also convert to
        // 0.
        if (value.isValid() && value.toLongLong() == tag)
            return control;
    }
    return nullptr;
}

int runModalDialog(QDialog& dialog, const std::string& controller) {
    const std::string kind = "dialog " + controller;
    const auto answer = os::takeAnswer(kind);
    // With an answer in an interactive session the steps run first, and the dialog then stays open
    // for the person.
    if (answer || !os::isInteractive()) {
        const auto steps = os::parseAnswerSteps(answer.value_or(""));
        // Queued before exec, which blocks. The steps are copied into the lambda, and the dialog
        // as context cancels the call if it is destroyed first.
        QTimer::singleShot(0, &dialog, [&dialog, steps, kind] {
            for (const os::AnswerStep& step : steps)
                if (dialog.isVisible())
                    applyStep(dialog, step, kind);
            if (dialog.isVisible() && !os::isInteractive())
                pressDefaultButton(dialog, kind);
        });
    }
    return dialog.exec();
}

} // namespace zentavo
