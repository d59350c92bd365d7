// The workspace: applications known by their bundle identifier, and opening
// files and addresses the way the desktop would.
//
// Applications are looked for in the applications folder under the system
// root (<root>/Applications, one level of subfolders deep), by the
// CFBundleIdentifier of their Contents/Info.plist.
//
// Every open request is recorded on standard error ("workspace: open file
// PATH", "workspace: open address URL"); it is carried out (xdg-open) only in
// an interactive run (see setInteractive).
#pragma once

#include <optional>
#include <string>

namespace zentavo::os {

// The absolute path of the application bundle, or nothing.
std::optional<std::string> applicationPathForIdentifier(const std::string& identifier);

bool openFile(const std::string& path);
bool openAddress(const std::string& address);

} // namespace zentavo::os
