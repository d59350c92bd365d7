// Converting one raw file into a DNG.
#pragma once

#include "command_line.h"

#include <filesystem>
#include <string>

namespace zentavo::dngconverter {

// Where `raw` goes: <folder>/<name without extension>.dng.
std::filesystem::path outputPath(const std::filesystem::path& raw, const Request& request);

// Decodes `raw` with LibRaw and writes its DNG as the request asks. False,
// with the reason in `error`, when the file cannot be read, its pixels cannot
// be decoded or the DNG cannot be written; then nothing is left behind and an
// earlier DNG at the output path stays as it was.
bool convertFile(const std::filesystem::path& raw, const Request& request, std::string& error);

} // namespace zentavo::dngconverter
