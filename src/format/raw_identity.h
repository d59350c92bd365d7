// Which raw file the converter identified last, so that a file is not
// identified twice between being chosen and being converted.
#pragma once

namespace zentavo {

// Identifies `path` now; the number of raw images in it (0: not a raw file).
int identifyRawFile(const char* path);
// Identifies `path` unless it was the last file identified since
// forgetIdentification; the number of raw images in it either way.
int identifyRawFileOnce(const char* path);
// A new file has been chosen.
void forgetIdentification();

} // namespace zentavo
