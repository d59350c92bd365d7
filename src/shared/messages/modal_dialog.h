// Runs the plug-ins' dialogs modally, for a person or for the host's scripted
// user. Controls are found by their integer tag (the property "tag"); OK is
// tag 1 and Cancel tag 2.
//
// A scripted answer "dialog NAME set TAG VALUE; click TAG" works the controls
// as a person would once the dialog is up: "set" selects the pop-up item of
// that index, checks a check box (VALUE not 0) or clears it, types the text
// into a text field, selects the list row; "click" presses the button. When
// the steps leave the dialog open, or there is no answer in a run without a
// person, the default button (tag 1) is pressed, and that is said on standard
// error.
#pragma once

#include <QtGlobal>
#include <string>

class QDialog;
class QWidget;

namespace zentavo {

// The first control under `root` whose tag is `tag`; null when none has it.
QWidget* findControlByTag(QWidget& root, qint64 tag);

// Runs `dialog`, the window of the window controller `controller` (for
// example "Dialog_Zentavo"), and returns its result code (QDialog::Accepted
// or QDialog::Rejected).
int runModalDialog(QDialog& dialog, const std::string& controller);

} // namespace zentavo
