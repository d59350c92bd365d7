// Lookups in the Nikon lens list. They answer for Nikon makes only ("NIKON..."
// as stored in Nikon files, or the normalised "Nikon"); for every other make
// they find nothing. Name buffers hold 256 bytes.
#pragma once

#include <cstdint>

namespace zentavo {

bool isNikonMake(const char* make);

// Copies the name of the first row with `key` into `nameOut` (or a scratch
// buffer when it is null); the buffer keeps its text when no row matches.
// When any range output is given, the buffer is parsed into them and the
// parser's result returned; otherwise the result is 0.
int getLensInfoFromID(const char* make, uint64_t key, char* nameOut, int* minFocal, int* maxFocal,
                      double* maxApertureAtMinFocal, double* maxApertureAtMaxFocal);

// Finds the first row whose name contains the focal ends and the apertures as
// texts ("18", "55", "3.5", "5.6"; whole apertures without ".0"). On a hit the
// name and key go to the outputs that are given and the result is true.
bool getLensFromInfo(const char* make, int minFocal, int maxFocal, double apertureAtMin,
                     double apertureAtMax, char* nameOut, uint64_t* keyOut);

// As getLensFromInfo, but among the rows with `key` only (0 matches none).
bool getFullLensName(char* nameOut, const char* make, uint64_t key, int minFocal, int maxFocal,
                     double apertureAtMin, double apertureAtMax);

} // namespace zentavo
