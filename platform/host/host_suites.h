// The suites the host stand-in hands out through its basic suite. The
// property suite is always there; other parts of the host add theirs.
#pragma once

#include "sdk/suites.h"

#include <cstdint>
#include <string>

namespace zentavo::host {

// The basic suite given to the plug-ins.
SPBasicSuite* basicSuite();

// Offers `suite` under `name` at exactly `version`.
void addSuite(const std::string& name, int32_t version, const void* suite);

// The host acts as one without the suite `name`: every version is refused.
void withholdSuite(const std::string& name);

// What the property suite answers for 'plip'.
void setPlayInProgress(bool playing);

// Suites acquired and not released yet (a plug-in that forgets to release).
int outstandingSuites();

} // namespace zentavo::host
