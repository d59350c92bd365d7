// Opening several files at once. The host filters every file, sends one
// multi-file call with the whole list, then reads the files Camera Raw is to
// open one by one. The plug-in converts every file that needs it before
// Camera Raw's multi-file dialog appears and points each later read call at
// its file.
#pragma once

#include "sdk/plugin_sdk.h"

#include <cstdint>

namespace zentavo {

// The multi-file call starts a batch of the record's files.
void enterMultiFileMode(const FormatRecord* record);

// Before the multi-file call goes to Camera Raw: converts the files of the
// batch that need it, on this thread, points the record's file references
// at the results and names the files no route could convert.
void convertBatch(FormatRecord* record);

// A call of the batch other than the multi-file call: points the record at
// the file the host is reading.
void repointReadCall(FormatRecord* record);

// Once the open flags are set (by Camera Raw or by the plug-in): the batch
// keeps the files to open, and the settings Camera Raw saved beside
// converted files go back beside their raw files.
void keepFilesToOpen(const FormatRecord* record);

// After every call passed on during a batch: counts the files read and ends
// the batch after the last one or at a failure that stops it.
void countDownBatch(int16_t selector, int16_t result);

} // namespace zentavo
