#include "converter/output/lens_info.h"

namespace zentavo::converter {

bool getEXIFData(const LensSpecification& lens, int tag, float values[4]) {
    if (tag != kTagLensInfo)
        return false;
    // The focal range of the maker notes, else the EXIF lens specification's.
    if (lens.makerNoteMinFocal != 0 && lens.makerNoteMaxFocal != 0) {
        values[0] = lens.makerNoteMinFocal;
        values[1] = lens.makerNoteMaxFocal;
    } else if (lens.exifMinFocal != 0 && lens.exifMaxFocal != 0) {
        values[0] = lens.exifMinFocal;
        values[1] = lens.exifMaxFocal;
    } else {
        // Leaves before any aperture is stored.
        return false;
    }
    // Each aperture falls back by itself, so the two can come from different sources.
    if (lens.makerNoteMaxApertureAtMinFocal != 0)
        values[2] = lens.makerNoteMaxApertureAtMinFocal;
    else if (lens.exifMaxApertureAtMinFocal != 0)
        values[2] = lens.exifMaxApertureAtMinFocal;
    if (lens.makerNoteMaxApertureAtMaxFocal != 0)
        values[3] = lens.makerNoteMaxApertureAtMaxFocal;
    else if (lens.exifMaxApertureAtMaxFocal != 0)
        values[3] = lens.exifMaxApertureAtMaxFocal;
    return true;
}

bool lensInfoRationals(const LensSpecification& lens, std::array<Rational, 4>& values) {
    float given[4] = {0, 0, 0, 0};
    if (!getEXIFData(lens, kTagLensInfo, given))
        return false;
    for (int i = 0; i < 4; ++i)
        values[i] = decimalRational(given[i]);
    return true;
}

} // namespace zentavo::converter
