// Which raw file each conversion in the cache folder belongs to, and whether a
// running session still uses it. Every host of the user (Photoshop and
// Elements) shares the cache folder, and it outlives a killed host, so a file
// there is reused, replaced or deleted only as its record says.
//
// Beside the conversions "<name>.dng", "<name>.tiff", "<name>.thumb.jpg" and
// their sidecar "<name>.xmp" lies the record "<name>.zentavo": the raw file's
// path, size and modification time. A raw file whose name another raw file
// already holds in the cache folder gets the first numbered subfolder ("2/",
// "3/", ...) where the name is free or its own; the common case keeps the
// cache folder itself. A session holds a shared lock on every record it uses;
// the lock goes with the process, so a killed host's files are swept later.
#pragma once

#include <string>

namespace zentavo {

// The folder of the cache (ending in "/") for `rawPath`'s conversions, held
// for this session until released; empty when there is none (the cache
// folder cannot be written, or a name in it would not fit a path buffer).
std::string claimCacheFolder(const std::string& rawPath);

// Lets go of this session's hold on `rawPath`'s conversions (all of them).
void releaseCacheClaim(const std::string& rawPath);
void releaseAllCacheClaims();

// Whether `path` lies in the cache folder or one of its numbered subfolders.
bool liesInCacheFolder(const std::string& path);

// Deletes the cache's files ending in ".dng" when `dng`, ".tiff" when `tiff`,
// ".thumb.jpg" and ".thumb.ppm" when `thumbs`, of every raw file no running
// session holds; a sidecar and record go with the last of their conversions.
// Nothing at all unless `dng` or `tiff`. Endings compare without regard to case.
void deleteCachedFiles(bool dng, bool tiff, bool thumbs);

} // namespace zentavo
