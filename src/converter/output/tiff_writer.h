// The image writer: a 16-bit (or 8-bit) TIFF with our fixed header block, or
// a portable pixmap, with the tone curve applied and no rotation.
#pragma once

#include "converter/output/output_image.h"

namespace zentavo::converter {

enum class ImageWriteResult {
    Written,
    NoImage,     // nothing to write (no image buffer)
    OutOfMemory, // the row buffer could not be allocated: "write_ppm_tiff()"
    WriteFailed, // the output stream refused the data (disk full, closed pipe)
};

// Writes the image to `output.output`, as TIFF when `output.outputTiff` is 1.
ImageWriteResult write_ppm_tiff_new(const OutputImage& output);

} // namespace zentavo::converter
