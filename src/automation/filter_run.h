// One run of the menu command: Camera Raw applied to the selected layer of
// the front document, through a temporary document saved into the user's
// Documents folder, as one history state of the user's document.
#pragma once

namespace zentavo::automation {

// Run results.
inline constexpr int kRunDone = 0;        // the result went back into the document
inline constexpr int kRunStopped = -128;  // a check failed or the user answered No
inline constexpr int kRunNoDocument = -1; // no new document to work with
inline constexpr int kRunFailed = 1;      // Camera Raw failed or was cancelled

// Checks for an open document, then runs runCameraRawAsFilter as one
// history state named after the variant; the run's result.
int runCameraRawAsFilter_suspended();

// The whole run; `data` is the history callback's and not used.
int runCameraRawAsFilter(void* data);

} // namespace zentavo::automation
