#include "dialogs/dialogs.h"

#include "dialogs/Dialog_Zentavo.h"
#include "format/dialog_registry.h"

namespace zentavo {

void registerDialogs() {
    registerWindowController("Dialog_Zentavo", [] { return std::make_unique<Dialog_Zentavo>(); });
}

} // namespace zentavo
