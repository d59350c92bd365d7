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
//
// Two more steps let a script look before it acts:
//   wait     waits (at most a minute) until the dialog has finished what it
//            does in the background; a dialog says it is busy through its
//            property "busy".
//   report   writes what a person would see of the dialog on standard error,
//            a line for the title, one per tagged control and one per spinner:
//              dialog NAME: title "TEXT"
//              dialog NAME: TAG KIND enabled|disabled shown|hidden [VALUE] "TEXT"
//              dialog NAME: spinner OBJECTNAME shown|hidden
//            KIND is popup (VALUE index=N, TEXT the item shown), checkbox
//            (VALUE checked=0|1), button, label (VALUE image=WxH or
//            image=none) or text (a text field).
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
