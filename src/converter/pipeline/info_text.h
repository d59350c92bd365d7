// The one-line description of a raw file and its thumbnail, which the main
// dialog shows before a file is opened.
#pragma once

#include <libraw/libraw.h>

namespace zentavo::converter {

extern int bGetInfo;        // 1 while an info request runs: the pipeline composes the text
extern char imageInfo[256]; // the last info text
extern char thumbFile[272]; // the thumbnail written by the last info request

// "1/250 s" below one second, else "2.0 s" (64 bytes).
void formatShutterText(double exposureTime, char* text);

// The lens as named by the maker notes, the EXIF data, the Nikon lens list
// or, failing those, by its focal and aperture ranges (256 bytes).
void formatLensText(const libraw_data_t& data, char* text);

// Composes imageInfo for the file just identified; `outputFile` (or null)
// is the file this run wrote, which becomes thumbFile.
void composeInfoText(const libraw_data_t& data, const char* outputFile);

// Info text (256 bytes) and thumbnail path (260 bytes) of a raw file, by the
// thumbnail-only pass into the temporary folder. A file without a thumbnail
// gives empty texts.
void zentavoConverterGetInfo(const char* rawPath, char* info, char* thumbPath);

} // namespace zentavo::converter
