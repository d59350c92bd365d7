/*
 * Finds Camera Raw's entry point on first need and keeps library handle and entry in globals, so
 * later calls return at once.
 */
#include "format/camera_raw.h"

#include "format/messages.h"
#include "shared/host_folders.h"
#include "shared/host_identity.h"
#include "shared/messages/alerts.h"
#include "shared/product.h"

#include <dlfcn.h>
#include <string>

namespace zentavo {

FormatEntry CameraRawProc = nullptr;
void* hCameraRaw = nullptr;

bool getCameraRaw(int16_t selector) {
    if (CameraRawProc)
        return true;
    // A handle without an entry means an earlier lookup failed; only the dlsym is repeated then.
    if (!hCameraRaw) {
        std::string path;
        getCameraRawPluginPath(path, isPhotoshop, isElements, hostVersion);
        path += "/Contents/MacOS/Camera Raw";
        hCameraRaw = dlopen(path.c_str(), RTLD_LAZY);
        if (!hCameraRaw)
            return false;
    }
    CameraRawProc = reinterpret_cast<FormatEntry>(dlsym(hCameraRaw, "EntryFM"));
    // Other selectors get just false, as does a failed dlopen, which the next call retries.
    if (!CameraRawProc && selector == kSelectorFilterFile)
        Info2(getProductName(), "%s", message(kMsgCameraRawError));
    return CameraRawProc != nullptr;
}

} // namespace zentavo
