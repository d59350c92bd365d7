// The DNG's EXIF and GPS directories: the shot's data as the raw file gives
// it, for photo software that shows capture time, exposure and lens.
#pragma once

#include "converter/output/output_image.h"

#include <cstdint>
#include <tiffio.h>

namespace zentavo::converter {

// Writes the EXIF directory of `output` into `tiff` before its first image
// directory and sets `offset` to it; 0 when the raw file gave none of its
// items. False when it could not be written.
bool writeExifDirectory(TIFF* tiff, const OutputImage& output, uint64_t& offset);

// The same for the GPS directory, written when the raw file has GPS data.
bool writeGpsDirectory(TIFF* tiff, const GpsBlock& gps, uint64_t& offset);

} // namespace zentavo::converter
