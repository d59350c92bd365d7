// The user's raw correction of the camera, applied to the file being
// converted: crop margins and the four-colour switch after unpacking, the
// bad-colour black level after the black levels are normalised.
#pragma once

#include <libraw/libraw.h>

namespace zentavo::converter {

// Black level of a bad-colour fix index (1..13); -1 for any other index.
int badColorBlackLevel(int badColorFix);

// Cuts the visible area by the active margins (a side that would leave 100
// pixels or fewer is left alone) and sets the four-colour switch. Acts on
// the unpacked copy that the visible-area copy starts from.
void applyCropMargins(libraw_data_t& data);
void applyFourColorSwitch(libraw_data_t& data);

// Replaces the per-channel black levels by the fix's value; the common
// black level stays, so the scale from black to white does not change.
void applyBadColorFix(libraw_colordata_t& color);

} // namespace zentavo::converter
