// Internal parts of the simulated camera shared with the DNG writer.
#pragma once

#include "mkraw/mkraw.h"

namespace zentavo::mkraw {

// The black level of the pixel at (row, col): red, green, blue or second green.
uint16_t blackAt(const CfaLayout& layout, const std::array<uint16_t, 4>& black, int row, int col);

} // namespace zentavo::mkraw
