// The host's scripting vocabulary: the string identifiers of its type
// identifiers. Identifiers with a four-character code map to that code
// ("layer" to 'Lyr '); those without get a run-time identifier, which stays
// the same for the life of the process.
#pragma once

#include "sdk/types.h"

#include <optional>
#include <string>

namespace zentavo::host {

OSType typeIdOf(const std::string& stringId);
std::optional<std::string> stringIdOf(OSType typeId);

// A code is shown as its four characters when they are printable.
bool isPrintableCode(OSType id);

} // namespace zentavo::host
