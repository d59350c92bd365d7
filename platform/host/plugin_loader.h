// Loading the plug-in bundles of a folder and finding their entry points.
#pragma once

#include "os/bundles.h"
#include "sdk/automation.h"
#include "sdk/format_record.h"

#include <string>
#include <vector>

namespace zentavo::host {

struct LoadedPlugin {
    os::Bundle bundle;
    std::string name; // the bundle folder's name, e.g. "Zentavo.plugin"
    FormatEntry formatEntry = nullptr;
    AutomationEntry automationEntry = nullptr;
    std::string automationEntryName;
};

// Loads every *.plugin bundle in `folder`, in name order. Bundles that
// cannot be loaded or have no entry point are reported on standard error
// and left out. False when the folder itself cannot be read.
bool loadPlugins(const std::string& folder, std::vector<LoadedPlugin>& plugins);

// The build's bundle folder, found from the host executable's place.
std::string defaultPluginsFolder();

} // namespace zentavo::host
