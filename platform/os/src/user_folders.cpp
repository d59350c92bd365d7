/*
 * Finds the home folder from HOME, or from the password database when HOME is unset or empty, and
 * builds the other folders on it.
 */
#include "os/user_folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace zentavo::os {

std::string userHomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

static std::string inHome(const char* name) {
    std::string home = userHomeFolder();
    if (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // A home of / adds nothing, giving /Library rather than //Library.
    return (home == "/" ? "" : home) + "/" + name;
}

std::string userLibraryFolder() {
    return inHome("Library");
}
std::string userDocumentsFolder() {
    return inHome("Documents");
}

} // namespace zentavo::os
