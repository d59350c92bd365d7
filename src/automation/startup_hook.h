// The start-up work, deferred from "Startup" to the host's first event: an
// all-events notifier runs HookIntoApp once and removes itself.
#pragma once

#include "sdk/actions.h"

#include <cstdint>

namespace zentavo::automation {

// "Startup": registers the notifier unless it is registered.
void addStartupNotifier();
// "Shutdown": removes the notifier if registered; the host's answer, 0 when
// nothing was removed.
SPErr removeStartupNotifier();

// The notifier: on its first call runs HookIntoApp and removes itself.
void EventDumper(DescriptorEventID event, PIActionDescriptor descriptor,
                 PIDialogRecordOptions options, void* data);

// Detects the host and its language, makes the preferences folder and, on
// the first start of this host version, welcomes the user and writes the
// first-run marker. Returns 1.
int32_t HookIntoApp();

} // namespace zentavo::automation
