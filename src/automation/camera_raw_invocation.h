// Has the host open a saved file through Camera Raw instead of through the
// file's own format, as pixels or as a Camera Raw smart object.
#pragma once

#include <cstdint>

namespace zentavo::automation {

// The exposure value that means "none given".
inline constexpr double kNoExposure = -1000.0;

// 0 when the host played the open and handed back a result (a document was
// opened), 1 otherwise (Camera Raw cancelled or refused, or a host error).
// `bitDepth` 0 leaves the depth to Camera Raw, else 8 or 16; `option` 1
// shows Camera Raw's dialog.
int32_t openWithCameraRaw(const char* path, int32_t bitDepth, bool asSmartObject, int32_t option,
                          double exposure);

} // namespace zentavo::automation
