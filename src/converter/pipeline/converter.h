// Entry points of the Zentavo Converter. One call runs at a time: a second
// caller waits for the first to finish.
#pragma once

#include <libraw/libraw.h>
#include <mutex>

namespace zentavo::converter {

// Converts `rawPath` as the option string says (cut up in place) into
// `outputFolder` (empty: the previous output base). True on success.
int zentavoConverter(char* options, const char* rawPath, const char* outputFolder, char neutralLook,
                     char outputDNG, char highXTrans, int bayerQuality);

// Parses the options of the argument vector and converts every file
// argument; the status of the last file (0 success, 1 failure). The entry at
// `argumentCount` is overwritten with an empty string.
int main_new(int argumentCount, char** argumentVector);

// Number of raw images in the file (0: not a raw file); writes its thumbnail
// under the output base in force.
int zentavoConverterIdentify(const char* rawPath);

// Holds the converter for an entry point of its own (the info request):
// other callers wait until the lock is released.
std::unique_lock<std::recursive_mutex> lockConverter();

// Normalised maker and model of the last identified file (63 characters each at most).
void zentavoConverterGetCamera(char* make, char* model);

// The identification of the last file, readable until the next file is
// opened: LibRaw's record (lens, GPS, thumbnail, exposure, EXIF 35 mm focal
// length in lens.FocalLengthIn35mmFormat) and Make and Model as stored.
const libraw_data_t& lastIdentification();
const char* lastStoredMake();
const char* lastStoredModel();
int lastRawImageCount();

} // namespace zentavo::converter
