// What zentavo-convert checks about its outputs before it decodes anything.
#pragma once

#include "converter/cli/command_line.h"

#include <string>

namespace zentavo::converter::cli {

// Two inputs whose outputs would get the same name, so that the second
// would replace the first: the message naming them, or empty.
std::string findOutputClash(const CommandLine& line);

} // namespace zentavo::converter::cli
