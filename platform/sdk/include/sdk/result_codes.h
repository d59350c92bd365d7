// Result codes exchanged between the host, the plug-ins and Camera Raw.
#pragma once

#include "sdk/types.h"

constexpr OSErr noErr = 0;
// The user cancelled a dialog (also Camera Raw's answer to Cancel).
constexpr OSErr userCanceledErr = -128;
// Results from -30500 to -1 end a multi-file batch.
constexpr OSErr kLowestBatchEndingResult = -30500;
// Camera Raw cannot read the file (filter-file answer in a batch).
constexpr OSErr kCameraRawCannotRead = -30501;
// The plug-in could not open the file (0x88DA as a 16-bit value).
constexpr OSErr kPluginCannotOpen = -30502;

// Suite results.
constexpr SPErr kSPNoError = 0;
constexpr SPErr kSPSuiteNotFoundError = fourCC("Snf!");
constexpr SPErr kSPBadParameterError = fourCC("Parm");
constexpr SPErr kSPOutOfMemoryError = -108;
