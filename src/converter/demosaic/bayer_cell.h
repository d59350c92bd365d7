// The 2 x 2 colour cell of a Bayer pattern, shared by the Bayer algorithms.
#pragma once

#include "converter/common/mosaic_image.h"

namespace zentavo::converter {

// Reads the colours of the cell at the origin into colourOf[row & 1][col & 1]
// (0 red, 1 green, 2 blue). False unless it is a Bayer cell: red and blue on
// one diagonal, the two greens on the other.
bool readBayerCell(const MosaicImage& image, int colourOf[2][2]);

// Whether the whole pattern is that Bayer cell repeated (LibRaw's codes
// describe eight rows, which need not repeat the first two). Only then do the
// tiles of the Bayer algorithms read nothing but sensor values, so that
// workers can take tiles side by side; any other pattern is interpolated on
// one thread, tile after tile, which gives the same picture every time.
bool tilesIndependent(const MosaicImage& image);

} // namespace zentavo::converter
