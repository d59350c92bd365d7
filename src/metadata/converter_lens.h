// The camera and lens of the raw file the converter identified last.
#pragma once

#include "metadata/lens_stuff.h"

namespace zentavo {

// What the converter recorded of its last file; valid until it opens the next.
CameraMetadata lastIdentifiedCamera();

// getLensStuff over the converter's last identification.
void getLensStuff(LensStuff& lens);

} // namespace zentavo
