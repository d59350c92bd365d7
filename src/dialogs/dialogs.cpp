/*
 * Pairs each dialog's class name with a function that makes a new controller, so that registering
 * creates no dialog itself and each request can get a fresh one.
 */
#include "dialogs/dialogs.h"

#include "dialogs/Dialog_RawCorrection.h"
#include "dialogs/Dialog_Settings.h"
#include "dialogs/Dialog_Zentavo.h"
#include "format/dialog_registry.h"

namespace zentavo {

void registerDialogs() {
    registerWindowController("Dialog_Zentavo", [] { return std::make_unique<Dialog_Zentavo>(); });
    registerWindowController("Dialog_Settings",
                             [] { return std::make_unique<Dialog_Settings>(); });
    registerWindowController("Dialog_RawCorrection",
                             [] { return std::make_unique<Dialog_RawCorrection>(); });
}

} // namespace zentavo
