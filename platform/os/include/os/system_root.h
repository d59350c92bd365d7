// The system root: the folder that stands for "/" for the absolute system
// locations the plug-ins use (/Library/Application Support/..., the
// applications folder). The host sets it from --root; it defaults to "/".
#pragma once

#include <string>

namespace zentavo::os {

void setSystemRoot(const std::string& folder);
std::string systemRoot();

// An absolute system location resolved under the system root
// ("/Library/X" -> "<root>/Library/X"); unchanged while the root is "/".
std::string systemPath(const std::string& absoluteLocation);

} // namespace zentavo::os
