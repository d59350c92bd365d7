#include "converter/pipeline/demosaic_selection.h"

namespace zentavo::converter {

namespace {

constexpr unsigned kXtransFilters = 9;

// LibRaw's pattern codes above 1000 are 8x2 cells of two bits each; below
// that, apart from X-Trans, a table LibRaw keeps to itself.
bool threeColourBayer(unsigned filters) {
    const bool fourthColour = (filters & (filters >> 1) & 0x55555555u) != 0;
    return filters > 1000 && !fourthColour;
}

} // namespace

DemosaicChoice chooseDemosaic(int quality, int colors, unsigned filters, int bayerQuality) {
    if (quality == 0)
        return DemosaicChoice::Linear;
    // Only LibRaw's VNG copes with any pattern and colour count. A damaged
    // file can declare two colours, or keep a fourth in its pattern, which
    // the three-colour algorithms would index out of their pixels.
    if (quality == 1 || colors != 3 || (filters != kXtransFilters && !threeColourBayer(filters)))
        return DemosaicChoice::Vng;
    if (quality == 2 && filters > 1000)
        return DemosaicChoice::Ppg;
    if (filters == kXtransFilters)
        return DemosaicChoice::Xtrans;
    switch (bayerQuality) {
    case 0:
        return DemosaicChoice::Amaze;
    case 1:
        return DemosaicChoice::Afd;
    case 2:
        return DemosaicChoice::Lmmse;
    default:
        return DemosaicChoice::AhdMod;
    }
}

// With highXtrans, quality 3 gives 3 passes and quality 2 gives 1.
int xtransPasses(int quality, bool highXtrans) {
    return highXtrans ? 2 * quality - 3 : 1;
}

} // namespace zentavo::converter
