// The raw-correction list in the plug-in's preferences folder, and the
// converter's hooks into the plug-in (its correction list and its
// temporary folder).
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

// Points the converter's raw-correction lookup at the list and its temporary
// folder at the user's; once, before the first conversion.
void installConverterHooks();

} // namespace zentavo
