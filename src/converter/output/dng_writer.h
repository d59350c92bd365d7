// The linear DNG: a black preview in the first directory and the demosaiced,
// colour-converted image unchanged (no curve, no rotation) in its sub-directory.
#pragma once

#include "converter/output/output_image.h"

#include <cstdint>

namespace zentavo::converter {

// Writes `outputName`, which appears only once the DNG is complete. Returns
// false, with errno telling why, when it cannot be created or written; then
// nothing is left behind and an earlier file at `outputName` stays as it was.
bool writeDNG(const uint16_t (*image)[4], int outputColor, int width, int height,
              const char* rawPath, const char* outputName, bool isXTrans, int orientation,
              const char* xmpPath, const char* makeAsStored, const char* modelAsStored,
              const LensSpecification& lens);

// The same, taking everything from the pipeline's record.
bool writeDNG(const OutputImage& output, const char* outputName);

// Pixels an X-Trans image loses on each side (its demosaiced border is poor).
inline constexpr int kXTransMargin = 6;

// The preview is this many times smaller in each direction than the image.
inline constexpr int kPreviewScale = 16;

} // namespace zentavo::converter
