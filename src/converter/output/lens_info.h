// The lens-specification values of the DNG's LensInfo tag.
#pragma once

#include "converter/output/output_image.h"
#include "converter/output/tiff_rationals.h"

#include <array>

namespace zentavo::converter {

inline constexpr int kTagLensInfo = 50736;

// For `tag` LensInfo: shortest and longest focal length and the widest
// aperture at each. The focal range is the maker notes', else the EXIF lens
// specification's; false (values untouched) for other tags and when neither
// gives one. An aperture neither source knows is left as the caller set it.
bool getEXIFData(const LensSpecification& lens, int tag, float values[4]);

// The LensInfo values as exact decimal fractions of up to two places (5.6 is
// 56/10, 24 is 24/1), an aperture neither source knows as 0/0, "unknown".
// False when there is no LensInfo.
bool lensInfoRationals(const LensSpecification& lens, std::array<Rational, 4>& values);

} // namespace zentavo::converter
