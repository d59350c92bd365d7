// Converting one raw file into a DNG.
#pragma once

#include "command_line.h"

#include <filesystem>
#include <string>

namespace zentavo::dngconverter {

// Where `raw` goes: <folder>/<name without extension>.dng.
std::filesystem::path outputPath(const std::filesystem::path& raw, const Request& request);

// Decodes `raw` with LibRaw and writes its DNG as the request asks. False,
// with the reason in `error`, when the file cannot be read or the DNG cannot
// be written; no partial DNG is left behind.
bool convertFile(const std::filesystem::path& raw, const Request& request, std::string& error);

} // namespace zentavo::dngconverter
