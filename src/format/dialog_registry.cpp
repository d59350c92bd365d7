/*
 * Keeps a map from class name to factory and runs a dialog from a newly made controller, which
 * stays alive until its window has been run and closed. askForOptions hands the page over through
 * the shared optionsTab, so it is set before the dialog is built.
 */
#include "format/dialog_registry.h"

#include "format/plugin_state.h"
#include "shared/messages/modal_dialog.h"

#include <QDialog>
#include <map>

namespace zentavo {

namespace {

std::map<std::string, WindowControllerFactory>& registry() {
    // Built on first use, so a registration during static initialization finds a ready map.
    static std::map<std::string, WindowControllerFactory> factories;
    return factories;
}

} // namespace

void registerWindowController(const std::string& className, WindowControllerFactory factory) {
    registry()[className] = std::move(factory);
}

int showDialog(const char* className) {
    const auto found = registry().find(className ? className : "");
    if (found == registry().end())
        return 0;
    std::unique_ptr<WindowController> controller = found->second();
    QDialog* window = controller ? controller->window() : nullptr;
    if (!window)
        return 0;
    const int code = runModalDialog(*window, className);
    window->close();
    return code == QDialog::Accepted ? 1 : 0;
}

int askForOptions(int tab) {
    optionsTab = tab;
    return showDialog("Dialog_Settings");
}

} // namespace zentavo
