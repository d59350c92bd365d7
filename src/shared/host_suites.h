// The plug-in's side of the host's suites: the basic suite the host passed
// with the current call, and suite acquisition through it.
#pragma once

#include "sdk/result_codes.h"
#include "sdk/suites.h"

#include <cstdint>

namespace zentavo {

// The host's basic suite, taken from the record at every call; null outside
// a call and for the about call.
extern SPBasicSuite* sSPBasic;

// The suite `name` at `version`, or else at the highest lower version the
// host has; null when it has none. The suite stays acquired (and is handed
// out again without asking the host) until PIUSuitesRelease.
// `acquiredVersion`, when given, receives the version obtained.
const void* acquireSuite(const char* name, int32_t version, int32_t* acquiredVersion = nullptr);

} // namespace zentavo

// Releases every suite acquired through zentavo::acquireSuite.
void PIUSuitesRelease();
