// The standard output colour spaces (LibRaw's tables).
#pragma once

namespace zentavo::converter {

// Whether `outputColor` names a space (1..5) rather than raw colour.
bool isOutputSpace(int outputColor);

// sRGB to the space's linear RGB (XYZ for 5); `outputColor` 1..5.
const double (*outputSpaceMatrix(int outputColor))[3];

// Profile description: "sRGB", "Adobe RGB (1998)", "WideGamut D65", "ProPhoto D65", "XYZ".
const char* outputSpaceName(int outputColor);

// The curve builder's derived values: from gamm[0] (power) and gamm[1] (toe
// slope) fills gamm[2..5].
void deriveGammaValues(double gamm[6]);

} // namespace zentavo::converter
