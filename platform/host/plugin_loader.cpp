/*
 * Finds the plug-in bundles of a folder, loads them and looks up their entry points by name.
 * loadPlugins gathers and sorts the paths, then passes each to loadPlugin, which fills one record
 * or reports why it cannot; a failure there drops that bundle and the rest still load. With no
 * folder given, defaultPluginsFolder supplies one based on the running executable.
 */
#include "plugin_loader.h"

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>

namespace fs = std::filesystem;

namespace zentavo::host {

namespace {

bool loadPlugin(const fs::path& path, LoadedPlugin& plugin) {
    const std::string name = path.filename().string();
    const auto bundle = os::readBundle(path.string());
    if (!bundle) {
        std::fprintf(stderr, "zentavo-host: %s cannot be loaded: no Contents/Info.plist\n",
                     name.c_str());
        return false;
    }
    std::string error;
    void* handle = os::loadBundle(*bundle, error);
    if (!handle) {
        std::fprintf(stderr, "zentavo-host: %s cannot be loaded: %s\n", name.c_str(),
                     error.c_str());
        return false;
    }
    plugin.bundle = *bundle;
    plugin.name = name;
    plugin.formatEntry = reinterpret_cast<FormatEntry>(dlsym(handle, kFormatEntryName));
    // The first name found is kept, so kAutomationEntryName2 wins when a bundle exports both.
    for (const char* entry : {kAutomationEntryName2, kAutomationEntryName})
        if (void* symbol = dlsym(handle, entry); symbol && !plugin.automationEntry) {
            plugin.automationEntry = reinterpret_cast<AutomationEntry>(symbol);
            plugin.automationEntryName = entry;
        }
    if (!plugin.formatEntry && !plugin.automationEntry) {
        std::fprintf(stderr,
                     "zentavo-host: %s has no entry point (PluginMain, AutoPluginMain or "
                     "AutoPluginMain2)\n",
                     name.c_str());
        return false;
    }
    return true;
}

} // namespace

bool loadPlugins(const std::string& folder, std::vector<LoadedPlugin>& plugins) {
    std::error_code error;
    std::vector<fs::path> bundles;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".plugin")
            bundles.push_back(entry.path());
    // A folder that cannot be opened gives an empty range instead of an exception, so the error is
    // checked after the loop.
    if (error) {
        std::fprintf(stderr, "zentavo-host: cannot read the plug-ins folder %s: %s\n",
                     folder.c_str(), error.message().c_str());
        return false;
    }
    std::sort(bundles.begin(), bundles.end());
    for (const fs::path& path : bundles) {
        LoadedPlugin plugin;
        if (loadPlugin(path, plugin))
            plugins.push_back(std::move(plugin));
    }
    return true;
}

std::string defaultPluginsFolder() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return "bundles";
    // An executable at /a/bin/host gives /a/bundles; the fallback above is relative to the working
    // directory.
    return (executable.parent_path().parent_path() / "bundles").string();
}

} // namespace zentavo::host
