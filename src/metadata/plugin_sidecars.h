// The sidecar operations as the format plug-in calls them: with the user's
// current options, the host the plug-in runs in and the platform's temporary
// folder (the user's Documents folder; the cache folder is its "Zentavo/").
#pragma once

#include "metadata/xmp_text.h"

namespace zentavo {

// param entries 4, 5 and 6: Camera Raw effects, lens correction, aberration.
SidecarOptions currentSidecarOptions();

void copyXMPFileToTemp(const char* path, bool intoCacheFolder);
void moveXMPFile(const char* rawPath);

} // namespace zentavo
