// Hands the converted image to the DNG or image writer, or the thumbnail to
// its file. Files get their names only once complete: a failed or killed
// conversion leaves nothing at the output name, and an earlier file there
// stays as it was.
#pragma once

#include "converter/colour/colour_image.h"

namespace zentavo::converter {

class RawProcessor;

struct OutputRequest {
    const char* inputPath;
    const char* outputName;
    bool toStandardOutput; // the image writer writes to standard output (-c)
    RawProcessor& raw;     // identification of the file
    ColourImage& image;    // the converted image, its ICC profile and histogram
};

// Writes the file; false after reporting the failure on standard error.
bool writeOutputFile(const OutputRequest& request);

// Writes the thumbnail of the identified file (as stored, or as a pixmap) to
// `outputName` or standard output; false after reporting the failure.
bool writeThumbnailFile(const char* outputName, bool toStandardOutput, RawProcessor& raw);

} // namespace zentavo::converter
