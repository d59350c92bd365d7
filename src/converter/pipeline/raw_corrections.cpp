#include "converter/pipeline/raw_corrections.h"

#include "converter/pipeline/hooks.h"

#include <cstring>
#include <iterator>

namespace zentavo::converter {

namespace {

constexpr int kBlackLevels[] = {4096, 2048, 1024, 600, 512, 256, 200, 144, 128, 64, 32, 16, 0};
constexpr int kMinimumKept = 100; // pixels a margin must leave beyond itself
constexpr unsigned kXtransFilters = 9;

enum Side { Top, Left, Right, Bottom };

int wrap(int value, int period) {
    return ((value % period) + period) % period;
}

int bayerColour(unsigned filters, int row, int col) {
    return int(filters >> ((((row << 1) & 14) | (col & 1)) << 1) & 3);
}

// The pattern seen from an origin moved by (rows, cols) in the raw frame.
void shiftPattern(libraw_iparams_t& names, int rows, int cols) {
    if (names.filters == kXtransFilters) {
        char moved[6][6];
        for (int row = 0; row < 6; ++row)
            for (int col = 0; col < 6; ++col)
                moved[row][col] = names.xtrans[wrap(row + rows, 6)][wrap(col + cols, 6)];
        std::memcpy(names.xtrans, moved, sizeof moved);
    } else if (names.filters > 1000) {
        unsigned moved = 0;
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 2; ++col)
                moved |= unsigned(bayerColour(names.filters, row + rows, col + cols))
                         << ((((row << 1) & 14) | col) << 1);
        names.filters = moved;
    }
    // Other layouts (filters 1) look their colours up in raw-frame coordinates.
}

// Whether a margin applies to its side: `offset` + `margin` must stay below
// `extent` - kMinimumKept. Margins come from a hand-editable list and may
// reach INT_MAX, so the sum is taken in 64 bits; a margin that does not
// apply leaves its side as it was, it never grows the image.
bool leavesEnough(long long offset, int margin, int extent) {
    return margin > 0 && offset + margin < static_cast<long long>(extent) - kMinimumKept;
}

} // namespace

int badColorBlackLevel(int badColorFix) {
    if (badColorFix < 1 || badColorFix > int(std::size(kBlackLevels)))
        return -1;
    return kBlackLevels[badColorFix - 1];
}

void applyCropMargins(libraw_data_t& data) {
    // The visible-area copy restores the sizes and the pattern from the
    // unpacked copy, so that is the one to cut.
    libraw_image_sizes_t& sizes = data.rawdata.sizes;
    if (data.rawdata.ioparams.fuji_width)
        return; // the diagonal layout has no straight margins to cut
    const int* margin = zentavo_CropMargins;
    const int oldTop = sizes.top_margin, oldLeft = sizes.left_margin;
    if (leavesEnough(0, margin[Top], sizes.height)) {
        sizes.top_margin = ushort(margin[Top]);
        sizes.height = ushort(sizes.height - margin[Top]);
    }
    if (leavesEnough(0, margin[Left], sizes.width)) {
        sizes.left_margin = ushort(margin[Left]);
        sizes.width = ushort(sizes.width - margin[Left]);
    }
    if (leavesEnough(sizes.left_margin, margin[Right], sizes.width))
        sizes.width = ushort(sizes.width - margin[Right]);
    if (leavesEnough(sizes.top_margin, margin[Bottom], sizes.height))
        sizes.height = ushort(sizes.height - margin[Bottom]);

    shiftPattern(data.rawdata.iparams, sizes.top_margin - oldTop, sizes.left_margin - oldLeft);
    data.sizes = sizes;
    data.idata.filters = data.rawdata.iparams.filters;
    std::memcpy(data.idata.xtrans, data.rawdata.iparams.xtrans, sizeof data.idata.xtrans);
}

void applyFourColorSwitch(libraw_data_t& data) {
    data.params.four_color_rgb = zentavo_FourColorSensor != 0;
}

void applyBadColorFix(libraw_colordata_t& color) {
    const int level = badColorBlackLevel(zentavo_BadColorFix);
    if (level < 0)
        return;
    for (int channel = 0; channel < 4; ++channel)
        color.cblack[channel] = unsigned(level);
}

} // namespace zentavo::converter
