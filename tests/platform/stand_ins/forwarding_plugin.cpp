// A format plug-in for testing the Camera Raw stand-in through the host:
// it loads the Camera Raw plug-in of the running host from the system root
// and passes every call on to its EntryFM unchanged.
#include "sdk/plugin_sdk.h"
#include "shared/host_folders.h"
#include "shared/host_identity.h"

#include <cstdio>
#include <dlfcn.h>
#include <string>

namespace {

FormatEntry cameraRawEntry() {
    static FormatEntry entry = [] {
        zentavo::getHostApp();
        std::string bundle;
        zentavo::getCameraRawPluginPath(bundle, zentavo::isPhotoshop, zentavo::isElements,
                                        zentavo::hostVersion);
        const std::string binary = bundle + "/Contents/MacOS/Camera Raw";
        void* handle = dlopen(binary.c_str(), RTLD_LAZY);
        if (!handle) {
            std::fprintf(stderr, "forwarding-plugin: cannot load %s\n", binary.c_str());
            return FormatEntry(nullptr);
        }
        return reinterpret_cast<FormatEntry>(dlsym(handle, "EntryFM"));
    }();
    return entry;
}

} // namespace

ZENTAVO_EXPORT void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result) {
    if (selector == kSelectorAbout)
        return;
    if (const FormatEntry entry = cameraRawEntry())
        entry(selector, record, data, result);
    else
        *result = kPluginCannotOpen;
}
