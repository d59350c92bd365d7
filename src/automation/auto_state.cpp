/*
 * Defines the state that the plug-in's calls share; any filterNumber other than 1 gives the filter
 * title.
 */
#include "automation/auto_state.h"

namespace zentavo::automation {

int32_t filterNumber = 0;
PluginRef gPlugInRef = nullptr;
bool notifierOn = false;
bool firstEventDone = false;
char PRODUCTNAME[128] = "Zentavo";

const char* variantTitle() {
    return filterNumber == 1 ? "Camera Raw Smart Object" : "Camera Raw Filter";
}

} // namespace zentavo::automation
