// Names of the converter's output files.
#pragma once

#include <string>

namespace zentavo::converter {

enum class OutputKind { JpegThumbnail, PixmapThumbnail, Dng, Image };

// ".jpg", ".dng", ".tiff", or by the colour count ".pgm", ".ppm", ".ppm", ".pam".
const char* outputExtension(OutputKind kind, bool outputTiff, int colors);

// `outputBase` (the output folder and raw file name) when not empty, else the
// input path; cut at the last dot of its last component; ".thumb" in the
// thumbnail-only pass; then the extension. Empty when the name does not fit its 512-byte buffer.
std::string outputName(const char* outputBase, const char* inputPath, bool thumbnailPass,
                       const char* extension);

} // namespace zentavo::converter
