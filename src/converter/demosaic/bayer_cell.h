// The 2 x 2 colour cell of a Bayer pattern, shared by the Bayer algorithms.
#pragma once

#include "converter/common/mosaic_image.h"

namespace zentavo::converter {

// Reads the colours of the cell at the origin into colourOf[row & 1][col & 1]
// (0 red, 1 green, 2 blue). False unless it is a Bayer cell: red and blue on
// one diagonal, the two greens on the other.
bool readBayerCell(const MosaicImage& image, int colourOf[2][2]);

} // namespace zentavo::converter
