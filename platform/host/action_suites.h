// The action suites, the basic action control, handle, alias and string
// suites the host offers its plug-ins, over the running ActionHost. Every
// object handed out is checked when it comes back: an unknown or freed one
// is refused with kSPBadParameterError.
#pragma once

#include "action_values.h"

namespace zentavo::host {

// Offers the suites through the basic suite (host_suites).
void installActionSuites();

// Objects made or handed out and not freed yet, for the report at quit.
int liveActionObjects();

// The host's value behind a plug-in's descriptor, or null for an unknown one.
const Descriptor* descriptorOf(PIActionDescriptor descriptor);
// A new descriptor for the plug-in, freed by it.
PIActionDescriptor handOut(Descriptor descriptor);
// Frees a descriptor the host handed out for the length of one call.
void takeBack(PIActionDescriptor descriptor);

} // namespace zentavo::host
