// The host's side of the automation plug-ins: their menu entries, the
// "Startup" and "Shutdown" calls at host start and quit, "About" and the
// menu command's "Do It".
//
// A bundle's Info.plist stands in for its plug-in property resource:
//   ZentavoMenuTitle            the command's title in the automation menu
//   ZentavoAutomationCategory   its group in that menu
//   ZentavoStartup              "YES": it gets "Startup" and "Shutdown"
#pragma once

#include "plugin_loader.h"

#include <string>
#include <vector>

namespace zentavo::host {

struct AutomationPlugin {
    const LoadedPlugin* plugin = nullptr;
    std::string title;
    std::string category;
    bool startup = false;
    void* data = nullptr; // the plug-in's data slot in its messages
};

class AutomationSession {
  public:
    AutomationSession(const std::vector<LoadedPlugin>& plugins, bool trace);

    // The entries under File > Automate (Photoshop) or File > Automation
    // Tools (Elements), one line each, by category.
    std::vector<std::string> menu(bool elements) const;
    // "Startup" to every plug-in that asks for it; at quit "Shutdown".
    void start();
    void quit();
    // "Do It" or "About" of the command titled `title`; false when no
    // plug-in has that title. `result` is the entry's answer.
    bool doIt(const std::string& title, int32_t& result);
    bool about(const std::string& title, int32_t& result);

  private:
    int32_t call(AutomationPlugin& plugin, const char* caller, const char* selector);
    AutomationPlugin* find(const std::string& title);

    std::vector<AutomationPlugin> plugins_;
    bool trace_;
    bool started_ = false;
};

} // namespace zentavo::host
