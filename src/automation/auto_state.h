// Process-wide state of an automation plug-in (each bundle has its own copy).
#pragma once

#include "sdk/automation.h"

#include <cstdint>

namespace zentavo::automation {

// 0 "Camera Raw Filter", 1 "Camera Raw Smart Object".
extern int32_t filterNumber;
// The host's reference to this plug-in, from its last message.
extern PluginRef gPlugInRef;
// The all-events notifier is registered.
extern bool notifierOn;
// The start-up work after the first event has been started.
extern bool firstEventDone;
// The title of the plug-in's alerts; the variant title from the first run on.
extern char PRODUCTNAME[128];

// The title of the current variant, which also names its history state.
const char* variantTitle();

} // namespace zentavo::automation
