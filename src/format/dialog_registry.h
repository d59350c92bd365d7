// The plug-in's dialogs by the name of their window-controller class: each
// dialog registers a factory under its class name, and showDialog runs the
// window of a fresh controller modally.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QDialog;

namespace zentavo {

class WindowController {
  public:
    virtual ~WindowController() = default;
    // The controller's window; null when it has none.
    virtual QDialog* window() = 0;
};

using WindowControllerFactory = std::function<std::unique_ptr<WindowController>()>;

// Makes `className` known; a second registration under a name replaces the first.
void registerWindowController(const std::string& className, WindowControllerFactory factory);

// Runs the named controller's window modally: 1 when it ended with OK, 0
// for Cancel, and 0 when no such controller is registered or it has no window.
int showDialog(const char* className);

// Opens the settings dialog on page `tab`.
int askForOptions(int tab);

} // namespace zentavo
