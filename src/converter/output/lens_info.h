// The lens-specification values of the DNG's LensInfo tag.
#pragma once

#include "converter/output/output_image.h"

namespace zentavo::converter {

inline constexpr int kTagLensInfo = 50736;

// For `tag` LensInfo: shortest and longest focal length and the widest
// aperture at each. False (values untouched) for other tags and when the
// maker notes give no focal range; an aperture neither source knows is left
// as the caller set it.
bool getEXIFData(const LensSpecification& lens, int tag, float values[4]);

} // namespace zentavo::converter
