/*
 * Works out which host is running and answers questions that depend on it. getHostApp reads the
 * host's bundle and writes the shared globals; isHostGerman and hostOpensTiff only read them, so
 * it has to run first. The German test combines those globals with files on disk and, for some
 * versions, the title of the host's Edit menu. isPlayInProgress stands apart and asks the host
 * through its property suite.
 */
#include "host_identity.h"

#include "host_folders.h"
#include "host_suites.h"
#include "os/bundles.h"
#include "os/session.h"
#include "os/system_root.h"
#include "os/user_folders.h"
#include "text_helpers.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace zentavo {

char hostName[32] = "";
int32_t hostVersion = 0;
bool isPhotoshop = true;
bool isElements = false;
int32_t hostLanguage = 0;

namespace {

// The order carries meaning: isHostGerman relies on German being at index 1. The count in the
// header must match the entries, since a missing one would be a null pointer that
// getHostLanguageIndex then compares with.
constexpr const char* kEditMenuTitles[kEditMenuTitleCount] = {
    "Edit",     "Bearbeiten", "Úpravy",         "Edición",  "Edition", "Modifica", "編集", "편집",
    "Bewerken", "Edycja",     "Редактирование", "Redigera", "Düzen",   "编辑",     "編輯",
};

// The integer a version text starts with ("13.0.6" -> 13), 0 without one.
int32_t leadingInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(uint8_t(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    // Clamping at each digit keeps the product within 64 bits however long the digit run is.
    for (; i < text.size() && std::isdigit(uint8_t(text[i])); ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
    return int32_t(negative ? -value : value);
}

bool isAscii(const std::string& text) {
    for (const char c : text)
        if (uint8_t(c) >= 0x80)
            return false;
    return true;
}

bool exists(const std::string& path) {
    std::error_code error;
    // The error_code overload does not throw; a failed lookup counts as not existing.
    return std::filesystem::exists(path, error);
}

} // namespace

int32_t getHostApp() {
    const os::Bundle host = os::mainBundle();
    // Leaving out the first letter matches both "Elements" and "elements".
    isElements = host.name().find("lements") != std::string::npos;
    isPhotoshop = !isElements;
    sprintf_s(hostName, sizeof hostName, "%s", isElements ? "Elements" : "Photoshop");
    hostVersion = leadingInteger(host.value("CFBundleShortVersionString"));
    return 1;
}

const char* editMenuTitle(int32_t index) {
    return index >= 0 && index < kEditMenuTitleCount ? kEditMenuTitles[index] : "";
}

int32_t getHostLanguageIndex() {
    const auto title = os::mainMenuItemTitle(2);
    if (!title)
        return 0;
    for (int32_t i = 0; i < kEditMenuTitleCount; ++i)
        if (*title == kEditMenuTitles[i])
            return i;
    return 0;
}

bool isHostGerman() {
    if (isElements && hostVersion == 6) {
        char folder[512];
        sprintf_s(folder, sizeof folder,
                  "Library/Application Support/Adobe/Photoshop Elements/%d.0/Locales/de_DE/", 6);
        // Relative to the host's current folder, which is the system's top.
        return exists(os::systemPath(folder));
    }
    if (isPhotoshop && hostVersion == 10) {
        const std::string cache = os::userLibraryFolder() +
                                  "/Preferences/Adobe Photoshop CS3 Settings/Zusatzmodul-Cache.psp";
        return isAscii(cache) && exists(cache);
    }
    // Reached by the versions not settled above. Photoshop 13 gets in only when its menu says
    // "Bearbeiten"; Elements 9 gets in without the menu being asked.
    if ((isElements && hostVersion < 11) || (isPhotoshop && hostVersion == 11) ||
        getHostLanguageIndex() == 1) {
        char hostFolder[512];
        getHostPath(hostFolder);
        // An empty host folder must stop here, or the path would be looked up from the root of the
        // disk.
        return *hostFolder &&
               exists(std::string(hostFolder) + "/Locales/de_DE/Support Files/tw10428.dat");
    }
    return false;
}

bool isPlayInProgress() {
    const auto* property =
        static_cast<const PropertySuite*>(acquireSuite(kPropertySuite, kPropertySuiteVersion));
    if (!property || !property->GetProperty)
        return false;
    // Starts at 0, and a failed query also counts as not playing.
    intptr_t value = 0;
    return property->GetProperty(kHostSignature, kPropertyPlayInProgress, 0, &value, nullptr) ==
               kSPNoError &&
           value != 0;
}

bool hostOpensTiff() {
    return !((isPhotoshop && hostVersion < 10) || (isElements && hostVersion < 6));
}

} // namespace zentavo
