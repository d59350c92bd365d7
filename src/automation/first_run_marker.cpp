/*
 * Leaves a small file on disk as the sign that this host version was started before. Writer and
 * reader both build the path through getIniPath2, so they agree on it.
 */
#include "automation/first_run_marker.h"

#include "shared/host_folders.h"
#include "shared/host_identity.h"
#include "shared/text_helpers.h"

#include <cstdio>

namespace zentavo::automation {

namespace {

constexpr char kMarkerHeader[] = "Zentavo2.06\n";
constexpr int32_t kPathSize = 512;

} // namespace

bool getIniPath2(char* path, bool nameOnly) {
    // Version 0 means the host is not detected yet, and the name is built from what detection
    // finds.
    if (hostVersion == 0)
        getHostApp();
    char name[128];
    sprintf_s(name, sizeof name, "ZentavoAuto%s%d.ini", hostName, hostVersion);
    if (nameOnly) {
        sprintf_s(path, kPathSize, "%s", name);
        return true;
    }
    char folder[kPathSize] = "";
    getPluginPrefsPath(folder);
    sprintf_s(path, kPathSize, "%s%s", folder, name);
    return true;
}

void writeIniFile2() {
    char path[kPathSize] = "";
    getIniPath2(path, false);
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return;
    // Leaves out the terminating zero: 12 bytes are written.
    std::fwrite(kMarkerHeader, 1, sizeof kMarkerHeader - 1, file);
    std::fclose(file);
}

bool readIniFile2() {
    char path[kPathSize] = "";
    getIniPath2(path, false);
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    char line[256];
    // An empty file still counts as present.
    if (!std::fgets(line, 255, file))
        line[0] = '\0';
    std::fclose(file);
    return true;
}

} // namespace zentavo::automation
