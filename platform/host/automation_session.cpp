/*
 * Turns the loaded plug-ins that have an automation entry into menu entries and sends them the
 * host's calls. The constructor fills and sorts plugins_ once; after that the list is only
 * searched or walked. Every call to a plug-in goes through call(), which builds the message and
 * keeps the data slot for the next one. quit() sends nothing unless start() ran before it, while
 * doIt() and about() do not depend on it.
 */
#include "automation_session.h"

#include "host_suites.h"
#include "os/dispatch.h"
#include "sdk/automation.h"

#include <algorithm>
#include <cstdio>

namespace zentavo::host {

// Each entry keeps a pointer into the given vector, so that vector must outlive the session and
// must not be resized meanwhile.
AutomationSession::AutomationSession(const std::vector<LoadedPlugin>& plugins, bool trace)
    : trace_(trace) {
    for (const LoadedPlugin& plugin : plugins) {
        if (!plugin.automationEntry)
            continue;
        AutomationPlugin entry;
        entry.plugin = &plugin;
        entry.title = plugin.bundle.value("ZentavoMenuTitle");
        entry.category = plugin.bundle.value("ZentavoAutomationCategory");
        entry.startup = plugin.bundle.value("ZentavoStartup") == "YES";
        if (entry.title.empty())
            entry.title = plugin.bundle.name();
        plugins_.push_back(entry);
    }
    // The stable sort keeps entries of one category in the order of the given list.
    std::stable_sort(plugins_.begin(), plugins_.end(),
                     [](const AutomationPlugin& a, const AutomationPlugin& b) {
                         return a.category < b.category;
                     });
}

std::vector<std::string> AutomationSession::menu(bool elements) const {
    std::vector<std::string> lines;
    const std::string path = elements ? "File > Automation Tools > " : "File > Automate > ";
    for (const AutomationPlugin& plugin : plugins_)
        lines.push_back(path + plugin.title + "  (" + plugin.plugin->name + ", category \"" +
                        plugin.category + "\")");
    return lines;
}

int32_t AutomationSession::call(AutomationPlugin& plugin, const char* caller, const char* selector) {
    // The reference names the plug-in towards the host (notifiers).
    AutomationMessage message{plugin.data, &plugin, nullptr, basicSuite(), nullptr};
    const int32_t result = plugin.plugin->automationEntry(caller, selector, &message);
    // The plug-in may change its data slot during a call; saving it hands the same value back
    // later, for example from Startup to Shutdown.
    plugin.data = message.data;
    os::runMainRunLoop(0);
    if (trace_)
        std::fprintf(stderr, "zentavo-host: %s %s \"%s\" \"%s\" result %d\n",
                     plugin.plugin->name.c_str(), plugin.plugin->automationEntryName.c_str(),
                     caller, selector, result);
    return result;
}

// When two entries share a title, the first in menu order is taken.
AutomationPlugin* AutomationSession::find(const std::string& title) {
    for (AutomationPlugin& plugin : plugins_)
        if (plugin.title == title)
            return &plugin;
    return nullptr;
}

void AutomationSession::start() {
    started_ = true;
    for (AutomationPlugin& plugin : plugins_)
        if (plugin.startup)
            call(plugin, kCallerInterface, kSelectorStartup);
}

void AutomationSession::quit() {
    if (!started_)
        return;
    started_ = false;
    for (AutomationPlugin& plugin : plugins_)
        if (plugin.startup)
            call(plugin, kCallerInterface, kSelectorShutdown);
}

bool AutomationSession::doIt(const std::string& title, int32_t& result) {
    AutomationPlugin* plugin = find(title);
    // Without a match, result stays as the caller left it.
    if (plugin)
        result = call(*plugin, kCallerPhotoshop, kSelectorDoIt);
    return plugin != nullptr;
}

bool AutomationSession::about(const std::string& title, int32_t& result) {
    AutomationPlugin* plugin = find(title);
    if (plugin)
        result = call(*plugin, kCallerInterface, kSelectorAboutText);
    return plugin != nullptr;
}

} // namespace zentavo::host
