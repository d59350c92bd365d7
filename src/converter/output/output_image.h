// What the writers need of a converted image and of the raw file it came
// from. The pipeline fills one record at its output step; the writers only
// read it and never keep pointers into it beyond the call.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <span>

namespace zentavo::converter {

inline constexpr int kOutputHistogramBins = 0x2000; // a value v counts in bin v >> 3

// One row of counters per colour channel, as the colour stage fills them.
using OutputHistogram = std::array<std::array<uint32_t, kOutputHistogramBins>, 4>;

// Lens-specification items of the maker notes and of the EXIF data, in
// millimetres and f-numbers; 0 where the file has none.
struct LensSpecification {
    float makerNoteMinFocal = 0;
    float makerNoteMaxFocal = 0;
    float makerNoteMaxApertureAtMinFocal = 0;
    float makerNoteMaxApertureAtMaxFocal = 0;
    float exifMaxApertureAtMinFocal = 0;
    float exifMaxApertureAtMaxFocal = 0;
    float exifMinFocal = 0;
    float exifMaxFocal = 0;
};

// The GPS block as identification leaves it (LibRaw's `other.gpsdata`):
// words 0..5 latitude, 6..11 longitude, 12..17 time stamp (three rationals
// each), 18..19 altitude, 20..22 map datum and 23..25 date stamp (12 bytes of
// text each), 29 latitude reference, 30 longitude reference and 31 altitude
// reference (one character or byte each, in the word's lowest byte).
using GpsBlock = std::array<uint32_t, 32>;

struct OutputImage {
    // The image: channels 0..2 red, green and blue of the output space.
    const uint16_t (*image)[4] = nullptr; // height x width pixels, row by row
    int width = 0;
    int height = 0;
    int colors = 3;
    const char* colorLetters = "RGBG"; // names the channels of a four-colour pixmap
    int orientation = 0;               // 0..7, the converter's flip code
    bool isXTrans = false;
    bool superCcd = false; // SuperCCD layout: half as many pixels may clip

    // Options in force.
    int outputColor = 1;          // 0 raw, 1 sRGB, 2 Adobe RGB, 3 Wide Gamut, 4 ProPhoto, 5 XYZ
    int outputBps = 16;           // 8 or 16
    int outputTiff = 1;           // 1 TIFF, 0 portable pixmap
    double gamm[2] = {0.45, 4.5}; // tone curve power and toe slope
    float bright = 1.0f;
    int noAutoBright = 0;
    int highlight = 0;
    bool neutralLook = false; // no tone-curve reshaping

    // Left by the colour stage.
    const OutputHistogram* histogram = nullptr; // null: no automatic brightening
    std::span<const uint8_t> iccProfile;        // empty without a profile

    // The raw file and its identification.
    const char* rawPath = "";
    const char* xmpFile = ""; // the raw file's sidecar, or empty
    const char* make = "";    // normalised names
    const char* model = "";
    const char* storedMake = ""; // as the raw file's own tags store them
    const char* storedModel = "";
    std::time_t timestamp = 0; // capture time
    const char* artist = "";
    const char* description = "";
    float isoSpeed = 0;
    float shutter = 0; // seconds
    float aperture = 0;
    float focalLength = 0; // millimetres
    int focalLength35 = 0; // 35 mm equivalent, 0 when not given
    GpsBlock gps = {};
    LensSpecification lens;
    const char* lensMake = ""; // EXIF LensMake, or empty
    const char* lensModel = ""; // the lens name: the maker notes', else the EXIF one

    // Where write_ppm_tiff_new writes (opened and closed by the caller).
    std::FILE* output = nullptr;
};

} // namespace zentavo::converter
