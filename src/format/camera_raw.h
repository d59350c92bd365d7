// Camera Raw's own plug-in binary, loaded once per session, and its entry.
#pragma once

#include "sdk/plugin_sdk.h"

#include <cstdint>

namespace zentavo {

extern FormatEntry CameraRawProc;
extern void* hCameraRaw;

// Makes sure Camera Raw's entry is at hand: loads the binary of the host's
// Camera Raw plug-in on first use and looks up its entry. A binary without
// the entry is reported to the user during a filter-file call.
bool getCameraRaw(int16_t selector);

} // namespace zentavo
