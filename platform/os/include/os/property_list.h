// Reading a bundle's Info.plist (XML property list): the string, integer and
// real values of its top-level dictionary, as text; booleans as "true"/"false".
#pragma once

#include <map>
#include <optional>
#include <string>

namespace zentavo::os {

using PropertyList = std::map<std::string, std::string>;

// Empty when the file is missing or is no XML property list with a dictionary.
std::optional<PropertyList> readPropertyList(const std::string& path);

// Writes a property list of string values (used to lay out bundles and the
// stand-ins' own Info.plist files).
bool writePropertyList(const std::string& path, const PropertyList& values);

} // namespace zentavo::os
