// Puts the chosen identity into the OS layer, where the plug-ins find it as
// on the real platform: the main bundle, the menu bar, the system root, the
// modifier keys, the OS version, the scripted user, and the locale files a
// German installation of that host has.
#pragma once

#include "host_options.h"

#include <string>

namespace zentavo::host {

// The folder of the host application bundle under the system root.
std::string hostInstallFolder(const HostOptions& options);

// False, with the reason in `error`, when the script cannot be read.
bool applyIdentity(const HostOptions& options, std::string& error);

} // namespace zentavo::host
