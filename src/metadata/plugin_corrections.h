// The raw-correction list in the plug-in's preferences folder, and the
// converter's lookup into it.
#pragma once

namespace zentavo {

// The list file "ZentavoCorrection.ini" in the preferences folder (512 bytes).
void getCorrectionFilePath(char* path);

// Appends the entries of the list file to the list; false when it cannot be opened.
bool readCorrectionFile();

// Replaces the list file with the list; a file that cannot be written stays
// as it was (false) while the list keeps the change.
bool writeCorrectionFile();

// Clears the converter's active correction.
void resetRawCorrection();

// Points the converter's raw-correction lookup at the list; once, before
// the first conversion.
void installRawCorrectionLookup();

} // namespace zentavo
