// Per-camera hue and saturation for a fixed list of phone and compact
// cameras, applied after the colour conversion.
#pragma once

#include "converter/colour/colour_image.h"

namespace zentavo::converter {

struct HueSaturation {
    int hue = 0;   // degrees
    int sat = 100; // percent, 100 = unchanged
};

struct CameraNames {
    const char* make = "";  // normalised maker
    const char* model = ""; // normalised model
    // As the file stores them (trailing blanks are ignored). The table names
    // some makers as phones write them ("LGE", "google"), which LibRaw's
    // normalisation renames; a row matches either form.
    const char* storedMake = "";
    const char* storedModel = "";
};

// The camera's adjustment; with the neutral look the saturation stays 100.
HueSaturation chooseHueSaturation(const CameraNames& camera, bool neutralLook);

struct HsAdjustInput {
    CameraNames camera;
    bool neutralLook = false;
    bool useCameraMatrix = true;
};

// Adjusts the image in place and refills its histogram when the camera has an
// adjustment; returns the adjustment used (hue 0, sat 100 when none).
HueSaturation hs_adjust(ColourImage& image, const HsAdjustInput& input);

// One worker's share: rows workerIndex, workerIndex + workerCount, ...
void hs_adjust_core(const ColourImage& image, HueSaturation adjustment, int workerIndex,
                    int workerCount, Histogram& counts);

// The adjustment of one pixel (R, G, B on the 16-bit scale), clamped.
void adjustPixel(int rgb[3], HueSaturation adjustment);

} // namespace zentavo::converter
