// The progress line of zentavo-convert on a terminal:
//   2/7 IMG_0042.CR2  45%
#pragma once

#include <string>

namespace zentavo::converter::cli {

// Shows progress on standard error when it is a terminal; otherwise nothing.
void startTerminalProgress(int fileCount);

// The file `index` (from 1) of the batch begins.
void beginFileProgress(int index, const std::string& path);

// The file is done: its line is cleared, so messages after it stand alone.
void endFileProgress();

} // namespace zentavo::converter::cli
