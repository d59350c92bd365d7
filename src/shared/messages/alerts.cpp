/*
 * Builds message boxes and returns the number of the button pressed. The short helpers choose
 * captions and pass their texts to AlertBox, which converts them, adds the buttons in order and
 * leaves the modal run to runModalAlert. Captions follow the shared hostLanguage at the time of
 * each call.
 */
#include "shared/messages/alerts.h"

#include "shared/host_identity.h"
#include "shared/messages/modal_alert.h"
#include "shared/product.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QStringDecoder>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <vector>

namespace zentavo {

namespace {

constexpr int kInfo2BufferSize = 2048;

std::optional<QString> toText(const char* text, uint32_t encoding) {
    if (!text)
        return std::nullopt;
    // Latin-1 gives every byte a character, so only the UTF-8 branch can reject a text.
    if (encoding != kUtf8Encoding)
        return QString::fromLatin1(text);
    // The decoder reports malformed bytes, where QString::fromUtf8 would quietly put replacement
    // characters in their place.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString decoded = decoder.decode(QByteArrayView(text));
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

QMessageBox::Icon iconOf(int32_t style) {
    switch (style) {
    case kAlertWarning:
        return QMessageBox::Warning;
    case kAlertCritical:
        return QMessageBox::Critical;
    // Unknown style numbers are shown as information.
    default:
        return QMessageBox::Information;
    }
}

bool germanTexts() {
    // Every value other than 1 gives English captions.
    return hostLanguage == 1;
}

// Lays the buttons out with the first one on the right, the next to its left,
// on every platform.
class FirstButtonOnTheRight : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_DialogButtonLayout)
            return QDialogButtonBox::MacLayout;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// A cut in the middle of a multi-byte character would make the whole text
// invalid UTF-8 and so leave it out; drop the partial character instead.
void dropPartialCharacterAtEnd(char* text, std::size_t length) {
    // Steps back over continuation bytes (10xxxxxx) to just after the last lead byte. If 2047
    // bytes end in E2 82, start stops at 2046; the lead E2 expects 3 bytes but only 2 are there,
    // so the text is ended at index 2045.
    std::size_t start = length;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return;
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    const std::size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length - (start - 1) < expected)
        text[start - 1] = '\0';
}

} // namespace

int32_t AlertBox(const char* informative, const char* message, const char* button1,
                 const char* button2, const char* button3, int32_t style, uint32_t encoding) {
    // Comes before the box is built, because Qt cannot create a widget without a QApplication. The
    // first button then counts as pressed.
    if (!canShowWindows(message && *message ? message : informative, button1))
        return 1;
    QMessageBox box;
    box.setWindowTitle(QString::fromUtf8(getProductName()));
    box.setIcon(iconOf(style));
    // A message that cannot be decoded becomes an empty text, and the alert is still shown.
    box.setText(toText(message, encoding).value_or(QString()));
    if (const auto text = toText(informative, encoding))
        box.setInformativeText(*text);

    // Escape presses the second button.
    std::vector<QAbstractButton*> buttons;
    const struct {
        const char* caption;
        QMessageBox::ButtonRole role;
    } wanted[] = {{button1, QMessageBox::AcceptRole},
                  {button2, QMessageBox::RejectRole},
                  {button3, QMessageBox::ActionRole}};
    // Null captions are skipped, so the result counts the buttons actually added: with button2
    // null, button3 is number 2.
    for (const auto& [caption, role] : wanted)
        if (caption)
            buttons.push_back(box.addButton(toText(caption, encoding).value_or(QString()), role));
    // Guarantees at least one button, which front() below and runModalAlert depend on.
    if (buttons.empty())
        buttons.push_back(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    box.setEscapeButton(buttons.size() > 1 ? buttons[1] : buttons.front());
    if (auto* buttonBox = box.findChild<QDialogButtonBox*>()) {
        auto* layout = new FirstButtonOnTheRight;
        // setStyle does not take ownership, so the box is made the parent and deletes the style
        // with itself.
        layout->setParent(&box);
        buttonBox->setStyle(layout);
    }

    return runModalAlert(box, buttons);
}

void Info(const char* text) {
    // The text goes into the informative slot and the message stays empty.
    AlertBox(text, "", okCaption(), nullptr, nullptr, 1, kUtf8Encoding);
}

void Info2(const char* title, const char* format, ...) {
    char buffer[kInfo2BufferSize];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    // After a formatting error the buffer's content cannot be relied on, so an empty text is
    // shown. Otherwise vsnprintf returns the full length needed, and 2048 or more means the text
    // was cut to 2047 bytes.
    if (length < 0)
        buffer[0] = '\0';
    else if (length >= kInfo2BufferSize)
        dropPartialCharacterAtEnd(buffer, kInfo2BufferSize - 1);
    AlertBox(buffer, title, okCaption(), nullptr, nullptr, 1, kUtf8Encoding);
}

int32_t MessageBox(const char* text, const char* title, bool withCancel) {
    // AlertBox takes the informative text first, so the title is passed before the text.
    return AlertBox(title, text, okCaption(), withCancel ? cancelCaption() : nullptr, nullptr, 1,
                    kUtf8Encoding);
}

int32_t MessageBoxYesNo(const char* text, const char* title) {
    return AlertBox(title, text, yesCaption(), noCaption(), nullptr, 1, kUtf8Encoding);
}

const char* okCaption() {
    return "OK";
}
const char* cancelCaption() {
    return germanTexts() ? "Abbruch" : "Cancel";
}
const char* yesCaption() {
    return germanTexts() ? "Ja" : "Yes";
}
const char* noCaption() {
    return germanTexts() ? "Nein" : "No";
}

} // namespace zentavo
