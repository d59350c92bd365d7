// Hands the converted image to the DNG or image writer.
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

} // namespace zentavo::converter
