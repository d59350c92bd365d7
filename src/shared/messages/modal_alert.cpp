/*
 * Runs a message box and turns the pressed button into a number counted from 1, with or without a
 * person present. scriptedChoice looks for a prepared answer first, then leaves the choice to a
 * person in an interactive session, and otherwise takes the first button. A scripted choice is
 * carried out as a click inside the box's own event loop, so both ways end in the same lookup of
 * the clicked button.
 */
#include "shared/messages/modal_alert.h"

#include "os/scripted_user.h"
#include "os/session.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <cstdio>

namespace zentavo {

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // A blank text has to leave here, since substr would throw for a start of npos.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::vector<QString> captionsOf(const std::vector<QAbstractButton*>& buttons) {
    std::vector<QString> captions;
    for (const QAbstractButton* button : buttons)
        captions.push_back(button->text());
    return captions;
}

// The alert's text as a log line names it.
std::string shownText(const QMessageBox& box) {
    constexpr int kLength = 60;
    const QString text = box.text().isEmpty() ? box.informativeText() : box.text();
    return text.size() > kLength ? (text.left(kLength) + "...").toStdString() : text.toStdString();
}

// Which button to press for the user, or none when a person answers.
std::optional<std::size_t> scriptedChoice(const std::vector<QAbstractButton*>& buttons,
                                          const std::string& what) {
    // front() needs at least one button; AlertBox always supplies one.
    const std::string defaultCaption = buttons.front()->text().toStdString();
    if (const auto answer = os::takeAnswer("alert")) {
        if (const auto index = buttonForAnswer(*answer, captionsOf(buttons)))
            return index;
        std::fprintf(stderr, "%s: the answer \"%s\" names no button\n", what.c_str(),
                     answer->c_str());
        os::reportDefaultAnswer(what, defaultCaption);
        // An answer that names no button falls back to the first one even in an interactive
        // session.
        return 0;
    }
    if (os::isInteractive())
        return std::nullopt;
    os::reportDefaultAnswer(what, defaultCaption);
    return 0;
}

} // namespace

std::optional<std::size_t> buttonForAnswer(const std::string& answer,
                                           const std::vector<QString>& captions) {
    const std::string word = trimmed(answer);
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
    // A word made up wholly of digits is only ever a number: with two buttons "2" gives index 1,
    // while "0" and "3" give none. Words such as "2nd" go on to the caption comparison.
    if (error == std::errc() && end == word.data() + word.size())
        return number >= 1 && number <= captions.size() ? std::optional(number - 1) : std::nullopt;
    const QString wanted = QString::fromStdString(word);
    // With equal captions the first one wins.
    const auto found = std::find_if(captions.begin(), captions.end(), [&](const QString& caption) {
        return caption.compare(wanted, Qt::CaseInsensitive) == 0;
    });
    if (found == captions.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - captions.begin());
}

bool canShowWindows(const char* text, const char* defaultCaption) {
    // A plain QCoreApplication fails this cast just as having no application does.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    const std::string what = std::string("alert \"") + (text ? text : "") + "\"";
    std::fprintf(stderr, "%s: no application to show it in\n", what.c_str());
    os::reportDefaultAnswer(what, defaultCaption ? defaultCaption : "OK");
    return false;
}

int32_t runModalAlert(QMessageBox& box, const std::vector<QAbstractButton*>& buttons) {
    const std::string what = "alert \"" + shownText(box) + "\"";
    if (const auto choice = scriptedChoice(buttons, what)) {
        // Pressed once the box runs, so that it closes as it would for a click.
        QAbstractButton* button = buttons[*choice];
        // Queued before exec, which blocks until the box closes. The button is the timer's
        // context, so the click is dropped if the button is gone by then.
        QTimer::singleShot(0, button, [button] { button->click(); });
    }
    box.exec();
    const auto pressed = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    // A box closed without one of the listed buttons counts as the first button.
    return pressed == buttons.end() ? 1 : static_cast<int32_t>(pressed - buttons.begin()) + 1;
}

} // namespace zentavo
