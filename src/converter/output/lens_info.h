// The lens-specification values of the DNG's LensInfo tag.
#pragma once

#include "converter/output/output_image.h"

namespace zentavo::converter {

inline constexpr int kTagLensInfo = 50736;

// For `tag` LensInfo: shortest and longest focal length and the widest
// aperture at each. The focal range is the maker notes', else the EXIF lens
// specification's; false (values untouched) for other tags and when neither
// gives one. An aperture neither source knows is left as the caller set it.
bool getEXIFData(const LensSpecification& lens, int tag, float values[4]);

} // namespace zentavo::converter
