// The embedded JPEG as the raw file's thumbnail: written as the camera stored
// it, unless the raw file is turned and the JPEG does not say so. Then the
// JPEG's own EXIF segment gains the orientation, or a minimal one with the
// orientation (and the camera and exposure) goes in front of the picture, so
// that viewers show it upright.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <span>
#include <vector>

namespace zentavo::converter {

// What the EXIF segment tells of the raw file.
struct JpegShot {
    int orientation = 1;       // TIFF orientation 1..8
    const char* make = "";     // as the raw file stores them
    const char* model = "";
    std::time_t timestamp = 0; // capture time; 0 when not known
    float shutter = 0;         // seconds
    float aperture = 0;
    float isoSpeed = 0;
    float focalLength = 0; // millimetres
    int width = 0;         // of the JPEG; 0 when not known
    int height = 0;
};

// Whether the JPEG's EXIF segment gives an orientation.
bool jpegHasOrientation(std::span<const uint8_t> jpeg);

// The APP1 segment, marker and length included.
std::vector<uint8_t> exifSegment(const JpegShot& shot);

// The JPEG to write when the orientation of `shot` is not 1 and the JPEG gives
// none: with an Orientation entry added to the first directory of its first
// EXIF segment, every other byte of that segment where it was; or, without an
// EXIF segment, with the segment of `shot` after the start (and after a JFIF
// segment there). Otherwise, and when the JPEG's EXIF segment cannot be read
// or has no room left under the 64 KB of a segment, the stored bytes.
std::vector<uint8_t> thumbnailJpeg(std::span<const uint8_t> jpeg, const JpegShot& shot);

} // namespace zentavo::converter
