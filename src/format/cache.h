// Converted files must not pile up: the clean-up after an open and at the end
// of the session, by the cache policies of the settings.
#pragma once

#include "format/cache_claims.h"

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

// A conversion in the cache gets a copy of its raw file's sidecar, where
// Camera Raw reads and saves its settings; after the open they go back
// beside the raw file (the copy stays when `keepCopy`). A conversion
// anywhere else shares no sidecar with the cache, and nothing is done; a
// sidecar in the cache that was not shared this way is never returned.
void shareSidecarWithConversion(const char* rawPath, const char* convertedPath);
void returnSharedSidecar(const char* rawPath, bool keepCopy);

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
