/*
 * Maps quality, sensor pattern and Bayer choice to a demosaic algorithm; the order of the tests
 * decides.
 */
#include "converter/pipeline/demosaic_selection.h"

namespace zentavo::converter {

namespace {
constexpr unsigned kXtransFilters = 9;
}

DemosaicChoice chooseDemosaic(int quality, int colors, unsigned filters, int bayerQuality) {
    if (quality == 0)
        return DemosaicChoice::Linear;
    if (quality == 1 || colors > 3)
        return DemosaicChoice::Vng;
    // The X-Trans value 9 fails this test, so quality 2 goes on to Xtrans there.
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
