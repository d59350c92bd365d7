// Reading focal and aperture ranges out of lens names such as
// "AF-S Nikkor 70-200mm f/2.8G ED VR II". The parser relies on the "mm" and
// "f/" markers and on "-" between the ends of a range; it never reads outside
// the NUL-terminated name.
#pragma once

namespace zentavo {

// The number formed by the digits and dots that end just before `position`
// (searching back no further than `text`); 0 when there are none.
double getStrValueBefore(const char* text, const char* position);

// The number formed by the digits and dots after the separator at `position`,
// which must be a character of a NUL-terminated text; 0 when there are none.
double getStrValueAfter(const char* position);

// Fills the focal range and, when the name has "f/", the aperture range.
// Returns 0 for an empty name (nothing changed), else 1. Fields the name says
// nothing about keep their values.
int getLensInfoFromName(const char* name, int& minFocal, int& maxFocal,
                        double& maxApertureAtMinFocal, double& maxApertureAtMaxFocal);

// A number truncated toward zero, clamped to the range of int (NaN gives 0).
int truncateToInt(double value);

} // namespace zentavo
