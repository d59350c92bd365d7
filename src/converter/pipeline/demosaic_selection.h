// Which demosaic algorithm runs for which sensor and setting.
#pragma once

namespace zentavo::converter {

enum class DemosaicChoice { Linear, Vng, Ppg, Xtrans, Amaze, Afd, Lmmse, AhdMod };

// `quality` after the quality option; `colors` after pre-interpolation.
DemosaicChoice chooseDemosaic(int quality, int colors, unsigned filters, int bayerQuality);

// Passes of the X-Trans interpolation.
int xtransPasses(int quality, bool highXtrans);

} // namespace zentavo::converter
