// The current user's folders: the home folder ($HOME, else the password
// database), its Library and Documents folders. No trailing "/".
#pragma once

#include <string>

namespace zentavo::os {

std::string userHomeFolder();
std::string userLibraryFolder();
std::string userDocumentsFolder();

} // namespace zentavo::os
