/*
 * Builds the folder paths the plug-in needs from the bundle, user-folder and system-root helpers.
 * Functions with a character buffer go through put, which delivers a whole path or an empty
 * string, so callers test for empty. Encoding differs by function: getHostPath gives ASCII or
 * nothing, CreateRsrcFolderName converts to Mac Roman, and the others pass the text on as it
 * comes.
 */
#include "host_folders.h"

#include "file_helpers.h"
#include "mac_roman.h"
#include "os/bundles.h"
#include "os/system_root.h"
#include "os/user_folders.h"

#include <cstring>

namespace zentavo {

namespace {

constexpr int32_t kPathSize = 512;
constexpr const char kBundleIdentifier[] = "com.CobaltHarbour.Zentavo";

bool isAscii(const std::string& text) {
    for (const char c : text)
        if (uint8_t(c) >= 0x80)
            return false;
    return true;
}

// Copies `text` with its NUL into `path` when it fits, else leaves it empty.
void put(char* path, int32_t size, const std::string& text) {
    if (size <= 0)
        return;
    // The NUL needs a byte too: 511 characters fit in 512, while 512 give an empty path. A
    // shortened path could name a different folder.
    if (text.size() + 1 > size_t(size)) {
        path[0] = 0;
        return;
    }
    std::memcpy(path, text.c_str(), text.size() + 1);
}

void putAscii(char* path, int32_t size, const std::string& text) {
    put(path, size, isAscii(text) ? text : std::string());
}

// The version folder below the plug-ins folder, empty when there is none.
std::string cameraRawVersionFolder(bool isPhotoshop, bool isElements, int32_t version) {
    if (isPhotoshop) {
        if (version >= 14)
            return "CC";
        constexpr const char* kSuites[] = {"CS3", "CS4", "CS5", "CS6"};
        // Versions from 14 up have already returned, which keeps the index within 0 to 3: 10 gives
        // "CS3", 13 gives "CS6".
        return version >= 10 ? kSuites[version - 10] : "";
    }
    if (isElements) {
        if (version >= 9)
            return "Elements " + std::to_string(version);
        if (version == 6)
            return "CS3";
        if (version == 8)
            return "CS4";
    }
    return "";
}

} // namespace

void getHostPath(char* path) {
    std::string folder = os::mainBundle().path;
    // With a trailing slash left on, the search below would remove only that slash and not the
    // bundle's name: "/Apps/Host.app/" must give "/Apps". `path` must have room for 512 bytes.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    putAscii(path, kPathSize, folder);
}

void GetTempPath(int32_t size, char* path) {
    put(path, size, os::userDocumentsFolder() + "/");
}

// In the file system's own encoding, so that a home folder named with
// accents or CJK letters keeps its settings.
void getPluginPrefsPath(char* path) {
    put(path, kPathSize, os::userLibraryFolder() + "/Preferences/CobaltHarbour/Zentavo/");
}

void CreatePluginPrefsFolder() {
    char path[kPathSize];
    getPluginPrefsPath(path);
    // Empty means the path did not fit, and then no folder is created.
    if (*path)
        _mkdir(path);
}

void CreateRsrcFolderName(char* path, int32_t size) {
    if (size <= 0)
        return;
    // Clears the buffer first, so a missing bundle or a failed conversion leaves an empty string.
    std::memset(path, 0, size_t(size));
    const auto bundle = os::bundleWithIdentifier(kBundleIdentifier);
    if (!bundle)
        return;
    const auto text =
        utf8ToMacRoman(bundle->path + "/" + os::Bundle::resourcesRelativePath() + "/");
    if (text)
        put(path, size, *text);
}

void getCameraRawPluginPath(std::string& path, bool isPhotoshop, bool isElements, int32_t version) {
    // Without a version folder two slashes meet here, which POSIX path lookup treats as one.
    path = os::systemPath("/Library/Application Support/Adobe/Plug-Ins/" +
                          cameraRawVersionFolder(isPhotoshop, isElements, version) +
                          "/File Formats/Camera Raw.plugin");
}

} // namespace zentavo
