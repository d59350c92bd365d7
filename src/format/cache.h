// Converted files must not pile up: the clean-up after an open and at the end
// of the session, by the cache policies of the settings.
#pragma once

#include <string>
#include <vector>

namespace zentavo {

// Files to delete when the session ends.
extern std::vector<std::string> DeleteFileOnExit;

// Deletes the cache folder's files (not in subfolders) ending in ".dng" when
// `dng`, ".tiff" when `tiff`, ".thumb.jpg" when `thumbs`; nothing at all
// unless `dng` or `tiff`. Endings compare without regard to case.
void deleteCachedFiles(bool dng, bool tiff, bool thumbs);

// After an open: what route `usedConverter` produced goes or stays as the
// policies say; `rawPath` is the raw file, `convertedPath` the file opened.
void cleanUpAfterOpen(int usedConverter, const char* rawPath, const char* convertedPath);

// End of the session: saves the settings and deletes every converted file of
// the cache folder and every queued file.
void cleanUpEndOfSession();

} // namespace zentavo
