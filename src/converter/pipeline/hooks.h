// What the converter asks of whoever embeds it. The plug-in installs hooks
// into its raw-correction list and its temporary folder; without them the
// converter finds no correction and uses the system's temporary folder.
#pragma once

namespace zentavo::converter {

// Looks up the raw correction of a camera (normalised maker and model).
// True: an entry matched and the three values describe it.
using RawCorrectionLookup = bool (*)(const char* make, const char* model, int* badColorFix,
                                     int cropMargins[4], int* fourColorSensor);

// Fills `folder` (512 bytes) with the temporary folder, ending in "/".
using TempFolderLookup = void (*)(char* folder);

void setRawCorrectionLookup(RawCorrectionLookup lookup);
void setTempFolderLookup(TempFolderLookup lookup);

// The raw-correction values of the current file.
extern int zentavo_BadColorFix;     // 1..13 into the black-level table; -1 or 0 none
extern int zentavo_CropMargins[4];  // top, left, right, bottom; 0 or less none
extern int zentavo_FourColorSensor; // 1: interpolate the two greens separately

void resetRawCorrection();

// Runs the installed lookup (or none) for the camera; clears the values when
// nothing matches. Returns whether an entry matched.
bool getRawCorrection(const char* make, const char* model);

void getTempFolder(char* folder);

} // namespace zentavo::converter
