/*
 * Holds the folder that stands in for / and maps absolute locations below it. setSystemRoot strips
 * trailing slashes, so systemPath can append directly: with root /srv/r/, /Library/X becomes
 * /srv/r/Library/X. An empty root counts as /.
 */
#include "os/system_root.h"

#include <mutex>

namespace zentavo::os {

namespace {
std::mutex rootMutex;
std::string root = "/";
} // namespace

void setSystemRoot(const std::string& folder) {
    std::lock_guard lock(rootMutex);
    root = folder.empty() ? "/" : folder;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
}

std::string systemRoot() {
    std::lock_guard lock(rootMutex);
    return root;
}

std::string systemPath(const std::string& absoluteLocation) {
    const std::string base = systemRoot();
    if (base == "/")
        return absoluteLocation;
    if (absoluteLocation.empty() || absoluteLocation.front() != '/')
        return base + "/" + absoluteLocation;
    return base + absoluteLocation;
}

} // namespace zentavo::os
