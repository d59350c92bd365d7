/*
 * Reads bundles from their Info.plist, loads their executables with dlopen and remembers the
 * loaded ones by identifier. A bundle is first read from disk, then loaded, and a successful load
 * puts it in the process-wide list where lookups find it. One mutex guards that list and the main
 * bundle, and lookups return copies, so callers hold nothing that a later change could move.
 */
#include "os/bundles.h"

#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <vector>

namespace zentavo::os {

namespace {
std::mutex bundlesMutex;
Bundle mainBundleInfo;
std::vector<Bundle> loadedBundles;
} // namespace

std::string Bundle::value(const std::string& key) const {
    const auto found = info.find(key);
    return found == info.end() ? std::string() : found->second;
}

std::string Bundle::executablePath() const {
    std::string executable = value("CFBundleExecutable");
    // Without a CFBundleExecutable the folder's own name serves: /X/Foo.app gives
    // /X/Foo.app/Contents/MacOS/Foo.
    if (executable.empty())
        executable = std::filesystem::path(path).stem().string();
    return path + "/Contents/MacOS/" + executable;
}

std::optional<Bundle> readBundle(const std::string& path) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    auto info = readPropertyList(folder + "/Contents/Info.plist");
    if (!info)
        return std::nullopt;
    return Bundle{folder, std::move(*info)};
}

void setMainBundle(const Bundle& bundle) {
    std::lock_guard lock(bundlesMutex);
    mainBundleInfo = bundle;
}

Bundle mainBundle() {
    std::lock_guard lock(bundlesMutex);
    return mainBundleInfo;
}

void registerBundle(const Bundle& bundle) {
    std::lock_guard lock(bundlesMutex);
    // The first bundle registered under an identifier stays; later ones are dropped.
    for (const Bundle& known : loadedBundles)
        if (known.identifier() == bundle.identifier())
            return;
    loadedBundles.push_back(bundle);
}

std::optional<Bundle> bundleWithIdentifier(const std::string& identifier) {
    std::lock_guard lock(bundlesMutex);
    for (const Bundle& bundle : loadedBundles)
        if (bundle.identifier() == identifier)
            return bundle;
    return std::nullopt;
}

void* loadBundle(const Bundle& bundle, std::string& error) {
    const std::string executable = bundle.executablePath();
    if (!std::filesystem::is_regular_file(executable)) {
        error = "no executable " + executable;
        return nullptr;
    }
    // RTLD_NOW makes unresolved functions fail here, not at a first call; RTLD_LOCAL keeps one
    // bundle's symbols from resolving another's.
    void* handle = dlopen(executable.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        error = reason ? reason : "cannot load " + executable;
        return nullptr;
    }
    if (!bundle.identifier().empty())
        registerBundle(bundle);
    return handle;
}

} // namespace zentavo::os
