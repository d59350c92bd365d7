// Modal alerts: every message the plug-ins show the user goes through
// AlertBox, titled with the product name, with button captions in the host's
// language. Texts are NUL-terminated 8-bit strings.
#pragma once

#include <cstdint>

namespace zentavo {

enum AlertStyle : int32_t {
    kAlertInformational = 1,
    kAlertWarning = 2,
    kAlertCritical = 3,
};

// The platform's number for UTF-8 text, which every caller passes.
constexpr uint32_t kUtf8Encoding = 4;

// Shows `message` prominently and `informative` below it, with `button1`
// (the default, first on the right) and `button2`, `button3` when they are
// not null. Returns the number of the pressed button, 1 for the first.
// Texts are UTF-8 for kUtf8Encoding and Latin-1 otherwise; an informative text
// that is no valid text in its encoding is left out.
int32_t AlertBox(const char* informative, const char* message, const char* button1,
                 const char* button2, const char* button3, int32_t style, uint32_t encoding);

// `text` with an OK button.
void Info(const char* text);

// `title` above the formatted text (at most 2047 bytes) with an OK button.
void Info2(const char* title, const char* format, ...) __attribute__((format(printf, 2, 3)));

// `text` above `title`; OK and, when `withCancel`, Cancel. 1 = OK, 2 = Cancel.
int32_t MessageBox(const char* text, const char* title, bool withCancel);

// `text` above `title`; Yes and No. 1 = Yes, 2 = No.
int32_t MessageBoxYesNo(const char* text, const char* title);

// Button captions in the host's language.
const char* okCaption();
const char* cancelCaption();
const char* yesCaption();
const char* noCaption();

} // namespace zentavo
