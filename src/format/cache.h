// Converted files must not pile up: the clean-up after an open and at the end
// of the session, by the cache policies of the settings.
#pragma once

#include <string>
#include <vector>

namespace zentavo {

// Files to delete when the session ends; filled through queueDeletionOnExit.
extern std::vector<std::string> DeleteFileOnExit;

// A conversion of this session wrote `path`. The converted files written
// beside a raw file are the only files outside the cache folder the plug-in
// ever deletes, so every deletion there checks this record first.
void noteConvertedFile(const char* path);

// Queues `path` for the end of the session, once, when a conversion of this
// session wrote it; anything else is left alone.
void queueDeletionOnExit(const char* path);

// Whether `path` names a file directly inside the cache folder.
bool liesInCacheFolder(const char* path);

// Deletes the cache folder's files (not in subfolders) ending in ".dng" when
// `dng`, ".tiff" when `tiff`, ".thumb.jpg" when `thumbs`; nothing at all
// unless `dng` or `tiff`. Endings compare without regard to case.
void deleteCachedFiles(bool dng, bool tiff, bool thumbs);

// After an open: what route `usedConverter` produced goes or stays as the
// policies say; `rawPath` is the raw file, `convertedPath` the file opened.
// During a batch the sweep of the cache folder waits for the batch's end,
// because the files of the batch not read yet lie there too.
void cleanUpAfterOpen(int usedConverter, const char* rawPath, const char* convertedPath);

// The cache folder's sweep that the opens of a batch postponed (see
// cleanUpAfterOpen), once the batch is over.
void sweepCacheAfterBatch();

// End of the session: saves the settings and deletes every converted file of
// the cache folder and every queued file.
void cleanUpEndOfSession();

} // namespace zentavo
