// The header block at the start of our TIFF files: the first directory, the
// EXIF and GPS directories and every value they point to, in one block that
// is written before the ICC profile and the pixel rows.
//
// Without GPS data the block has the classic layout of 21628 bytes; its EXIF
// directory runs on into the room of the GPS directory, which nothing reads
// then, and ends with a zero word there. With GPS data the EXIF directory gets
// that room of its own, the EXIF and GPS directories each get a zero
// next-directory word (the classic layout lets the GPS entry count and the
// bits-per-sample values stand there, which strict readers follow as
// offsets), and when an ICC profile is present as well the first directory
// gets room for a 25th entry; every later offset moves accordingly.
#pragma once

#include "converter/output/output_image.h"

#include <cstdint>
#include <vector>

namespace zentavo::converter {

inline constexpr int kTiffHeaderClassicSize = 21628;
inline constexpr int kTiffEntrySize = 12;

// Where each part of the block lies; every offset counts from the file start.
struct TiffHeaderLayout {
    int entryCapacity = 24;            // entries the first directory has room for
    bool directoryTerminators = false; // zero next-directory words after EXIF and GPS
    int firstCount = 10;
    int firstEntries = 12;
    int firstNext = 0;
    int exifCount = 0;
    int exifEntries = 0;
    int exifCapacity = 0; // entries the EXIF directory has room for
    int gpsCount = 0;
    int gpsEntries = 0;
    int bitsPerSample = 0;
    int rationals = 0; // 300/1, 300/1, exposure time, f-number, focal length
    int gpsBlock = 0;
    int description = 0;
    int make = 0;
    int model = 0;
    int software = 0;
    int dateTime = 0;
    int artist = 0;
    int xmp = 0;
    int size = 0;
};

inline constexpr int kDescriptionSize = 512;
inline constexpr int kNameFieldSize = 64; // maker, model, artist
inline constexpr int kSoftwareSize = 32;
inline constexpr int kDateTimeSize = 20;
inline constexpr int kClassicExifEntries = 4; // the room before the classic GPS directory
inline constexpr int kExifEntryCapacity = 8;
inline constexpr int kGpsEntryCount = 10;
inline constexpr int kGpsBlockWords = 26;

TiffHeaderLayout tiffHeaderLayout(bool hasGps, bool hasIccProfile);

// Whether identification found GPS data (the latitude's first denominator).
inline bool hasGpsData(const GpsBlock& gps) {
    return gps[1] != 0;
}

struct tiff_hdr {
    TiffHeaderLayout layout;
    std::vector<uint8_t> bytes; // layout.size bytes, little-endian
};

// Fills the block for the image. `full` 0 leaves out the entries that
// describe the pixel data (for a block in front of a thumbnail).
void tiff_head_new(const OutputImage& output, tiff_hdr& header, int full);

} // namespace zentavo::converter
