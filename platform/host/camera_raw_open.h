// The 'Opn ' event with Camera Raw named as the format:
//   {'null': alias(FILE), 'As  ': obj("Adobe Camera Raw" {...}), "smartObject": true,
//    "overrideOpen": true}
// The host loads the Camera Raw plug-in of its version from the system root
// and runs its read selectors on the file (17, 1, 2, 3 while rows are
// missing, 4), showing Camera Raw's dialog when the play option is 1. The
// image becomes the new front document, titled with the file's name: a
// background layer, or with "smartObject" (or the smart-object choice in
// Camera Raw's dialog) a smart-object layer named after the file and holding
// it. 'BtDp' sets the document's bit depth. The result descriptor names the
// file and the new document. Cancel or refusal fails the play with Camera
// Raw's result.
#pragma once

#include "action_host.h"

namespace zentavo::host {

// The opener for `host`, for a host of the given identity.
CameraRawOpener cameraRawOpener(bool isPhotoshop, bool isElements, int version);

} // namespace zentavo::host
