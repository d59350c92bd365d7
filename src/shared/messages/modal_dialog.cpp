#include "shared/messages/modal_dialog.h"

#include "os/scripted_user.h"
#include "os/session.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <charconv>
#include <cstdio>
#include <optional>

namespace zentavo {

namespace {

constexpr qint64 kDefaultButtonTag = 1;

std::optional<long long> numberIn(const std::string& text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Sets the control to `value` the way a person's input would, so that the
// dialog's own handlers run.
bool setControl(QWidget& control, const std::string& value) {
    const auto number = numberIn(value);
    if (auto* text = qobject_cast<QLineEdit*>(&control)) {
        text->setText(QString::fromStdString(value));
        emit text->textEdited(text->text());
        return true;
    }
    if (!number)
        return false;
    if (auto* popup = qobject_cast<QComboBox*>(&control)) {
        if (*number < 0 || *number >= popup->count())
            return false;
        popup->setCurrentIndex(static_cast<int>(*number));
        emit popup->activated(popup->currentIndex());
        return true;
    }
    if (auto* box = qobject_cast<QAbstractButton*>(&control); box && box->isCheckable()) {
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

// One step of an answer; false (said on standard error) when it cannot be done.
bool applyStep(QDialog& dialog, const os::AnswerStep& step, const std::string& what) {
    const auto tag = step.arguments.empty() ? std::nullopt : numberIn(step.arguments[0]);
    QWidget* control = tag ? findControlByTag(dialog, *tag) : nullptr;
    bool done = false;
    if (control && step.verb == "set" && step.arguments.size() == 2)
        done = setControl(*control, step.arguments[1]);
    else if (control && step.verb == "click" && step.arguments.size() == 1)
        done = clickControl(*control);
    if (!done) {
        std::string words = step.verb;
        for (const std::string& argument : step.arguments)
            words += " " + argument;
        std::fprintf(stderr, "%s: cannot do \"%s\"%s\n", what.c_str(), words.c_str(),
                     tag && !control ? ": no control with that tag" : "");
    }
    return done;
}

void pressDefaultButton(QDialog& dialog, const std::string& what) {
    os::reportDefaultAnswer(what, "1");
    QWidget* button = findControlByTag(dialog, kDefaultButtonTag);
    if (!button || !clickControl(*button))
        dialog.accept();
}

} // namespace

QWidget* findControlByTag(QWidget& root, qint64 tag) {
    for (QWidget* control : root.findChildren<QWidget*>()) {
        const QVariant value = control->property("tag");
        if (value.isValid() && value.toLongLong() == tag)
            return control;
    }
    return nullptr;
}

int runModalDialog(QDialog& dialog, const std::string& controller) {
    const std::string kind = "dialog " + controller;
    const auto answer = os::takeAnswer(kind);
    if (answer || !os::isInteractive()) {
        const auto steps = os::parseAnswerSteps(answer.value_or(""));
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
