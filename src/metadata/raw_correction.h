// The user's per-camera raw corrections: the list in memory, its text file
// and the lookup the converter runs for every file.
#pragma once

#include <string>
#include <vector>

namespace zentavo {

struct RAWCORRECT {
    std::string make;                  // exactly as the converter identifies the camera
    std::string model;                 // likewise
    int badColorFix = 0;               // 0 off, 1..13 into the black-level table
    int cropMargins[4] = {0, 0, 0, 0}; // top, left, right, bottom; never negative
    unsigned char fourColorSensor = 0; // 1: interpolate the two greens separately
};

// The list, in the order of its file; several entries may name one camera.
extern std::vector<RAWCORRECT> rawCorrection;

// Appends the entries of the list file at `path`; false when it cannot be
// opened. A damaged file loads the entries that are complete before the
// damage; values out of range load as "no correction" for that value.
bool readCorrectionFile(const char* path);

// Replaces the list file at `path` with the list; false when it cannot be
// written, and then an earlier file stays as it was.
bool writeCorrectionFile(const char* path);

// Looks the camera up (exact, case-sensitive); the last matching entry fills
// the outputs. No match or an empty list sets the outputs to no correction
// (-1, four times -1, 0); both names empty leaves them alone.
bool getRawCorrection(const char* make, const char* model, int* badColorFix, int cropMargins[4],
                      int* fourColorSensor);

} // namespace zentavo
