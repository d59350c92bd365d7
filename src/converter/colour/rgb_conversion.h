// Camera colours to the output space, in place, on all processors.
#pragma once

#include "converter/colour/colour_image.h"

namespace zentavo::converter {

// Derives the gamma values, builds the ICC profile and out_cam, converts the
// image and refills the histogram. With 4 colours and an output space the
// colour count becomes 3. Throws std::bad_alloc when memory runs out.
void convert_to_rgb_new(ColourImage& image);

// One worker's share: rows workerIndex, workerIndex + workerCount, ...
void convert_to_rgb_core(const ColourImage& image, int workerIndex, int workerCount,
                         Histogram& counts);

} // namespace zentavo::converter
