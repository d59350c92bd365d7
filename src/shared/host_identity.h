// Which host the plug-in runs in: Photoshop or Photoshop Elements, its major
// version, whether it runs in German, and whether it is playing an action.
// Process-wide; written on the host's main thread during plug-in calls.
#pragma once

#include <cstdint>

namespace zentavo {

extern char hostName[32];    // "Photoshop" or "Elements"
extern int32_t hostVersion;  // major version; 0 until getHostApp has run
extern bool isPhotoshop;     // true at load and for every host that is not Elements
extern bool isElements;      //
extern int32_t hostLanguage; // 0 English texts, 1 German texts (set by the callers)

// Fills the host identity from the host application's bundle; returns 1.
int32_t getHostApp();

// Number of Edit-menu titles known, and each one (index 1 is German).
constexpr int32_t kEditMenuTitleCount = 15;
const char* editMenuTitle(int32_t index);

// Index of the host's Edit-menu title (the submenu of the third item of the
// main menu) in the title table; 0 also when none matches.
int32_t getHostLanguageIndex();

bool isHostGerman();

// Camera Raw in hosts before Photoshop CS3 and Elements 6 opens no 16-bit
// TIFF, so the Zentavo Converter writes DNG for them whatever is chosen.
bool hostOpensTiff();

// The host is playing an action (its 'plip' property is non-zero).
bool isPlayInProgress();

} // namespace zentavo
