/*
 * Finds applications by the identifier in their Info.plist and opens files and addresses through
 * xdg-open. A lookup scans the disk afresh each time, reading candidates until one matches.
 * Opening checks its target, logs the request and starts the opener without waiting, so success
 * means that it was launched or, in a non-interactive run, that the request was logged.
 */
#include "os/workspace.h"

#include "os/bundles.h"
#include "os/session.h"
#include "os/system_root.h"
#include "os/tasks.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace zentavo::os {

namespace {

std::vector<fs::path> applicationBundles(const fs::path& folder, int depth) {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (!entry.is_directory(error))
            continue;
        // A bundle is taken whole and not searched for further ones inside.
        if (entry.path().extension() == ".app")
            found.push_back(entry.path());
        else if (depth > 0) {
            auto inner = applicationBundles(entry.path(), depth - 1);
            found.insert(found.end(), inner.begin(), inner.end());
        }
    }
    // Directory order is unspecified; sorting makes the first match the same on each run when two
    // bundles share an identifier.
    std::sort(found.begin(), found.end());
    return found;
}

bool carryOut(const char* what, const std::string& target) {
    std::fprintf(stderr, "workspace: open %s %s\n", what, target.c_str());
    std::fflush(stderr);
    if (!isInteractive())
        return true;
    // front() needs a non-empty target; openAddress turns an empty one away first.
    if (target.front() == '-') // would be read as an option of the opener
        return false;
    return launchDetached("/usr/bin/xdg-open", {target});
}

} // namespace

std::optional<std::string> applicationPathForIdentifier(const std::string& identifier) {
    for (const fs::path& candidate : applicationBundles(systemPath("/Applications"), 1)) {
        const auto bundle = readBundle(candidate.string());
        if (bundle && bundle->identifier() == identifier)
            return bundle->path;
    }
    return std::nullopt;
}

bool openFile(const std::string& path) {
    std::error_code error;
    if (!fs::exists(path, error)) {
        std::fprintf(stderr, "workspace: cannot open file %s: no such file\n", path.c_str());
        return false;
    }
    return carryOut("file", fs::absolute(path, error).lexically_normal().string());
}

bool openAddress(const std::string& address) {
    if (address.empty())
        return false;
    return carryOut("address", address);
}

} // namespace zentavo::os
