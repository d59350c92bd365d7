// The sidecar operations as the format plug-in calls them: with the user's
// current options, the host the plug-in runs in and the platform's temporary
// folder (the user's Documents folder; the cache folder is its "Zentavo/").
// The camera and lens are those of the converter's last identified file.
#pragma once

#include "metadata/xmp_text.h"

namespace zentavo {

// param entries 4, 5 and 6: Camera Raw effects, lens correction, aberration.
SidecarOptions currentSidecarOptions();

// The sidecar of `path` for the raw file the converter identified last.
void writeXMP(const char* path);
void copyXMPFileToTemp(const char* path, bool intoCacheFolder);

} // namespace zentavo
