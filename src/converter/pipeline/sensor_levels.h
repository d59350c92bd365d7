// Black subtraction and white-balance scaling of the four-channel image as
// one parallel pass, with LibRaw's arithmetic: the same truncation, clipping
// and order of operations as its black subtraction and its scaling loop, so
// that the image stays identical to LibRaw's own.
#pragma once

#include <cstdint>

namespace zentavo::converter {

// Black as LibRaw keeps it: one level per channel and, optionally, a block of
// levels repeated over the image (row r, column c takes the block's entry
// r % rows, c % columns).
struct BlackLevels {
    unsigned channel[4] = {};
    const unsigned* block = nullptr; // blockRows x blockColumns values
    unsigned blockRows = 0;
    unsigned blockColumns = 0;

    bool hasBlock() const { return blockRows != 0 && blockColumns != 0 && block != nullptr; }
    bool any() const { return hasBlock() || channel[0] || channel[1] || channel[2] || channel[3]; }
};

struct LevelPass {
    // Black subtraction: every sample loses its black and is clipped to
    // 0..65535.
    bool subtractBlack = false;
    BlackLevels black;
    // White balance and scaling to the 16-bit range: each sample is
    // multiplied by its channel's factor, truncated and clipped. Black that
    // is still to go (`unscaledBlack`) comes off the non-zero samples first.
    bool scale = false;
    BlackLevels unscaledBlack;
    float multipliers[4] = {1, 1, 1, 1};
};

// Runs the pass over a height x width image on all workers. Returns the
// largest sample after black subtraction and before clipping or scaling (0
// when every sample is black), which LibRaw keeps as the data maximum.
int applyLevels(uint16_t (*image)[4], int width, int height, const LevelPass& pass);

} // namespace zentavo::converter
