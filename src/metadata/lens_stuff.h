// The camera and lens of the raw file being opened, gathered from what the
// raw decoder found and completed from the lens name and the Nikon lens list.
#pragma once

#include <cstdint>
#include <libraw/libraw_types.h>

namespace zentavo {

struct LensStuff {
    char lensName[256];
    uint64_t lensId;
    int focalLength;
    int focalLength35;
    int minFocal;
    int maxFocal;
    int currentAperture;
    double shotFocalLength; // mm, as the file gives it; 0 when not given
    double shotAperture;    // f-number of the shot: the EXIF one, else the maker notes'
    double maxApertureAtMinFocal;
    double maxApertureAtMaxFocal;
    char make[256];
    char model[256];
};

// The decoder's state after identifying a file, plus what it does not keep:
// the Make and Model tags as stored (before normalising; empty or null when
// the file has none) and the EXIF 35 mm equivalent focal length (0: none).
struct CameraMetadata {
    const libraw_data_t* data;
    const char* storedMake;
    const char* storedModel;
    int focalLength35;
};

// Both focal ends and both apertures are known.
bool isLensStuffComplete(const LensStuff& lens);

// Fills `lens` from the metadata; fields no source gives keep their values,
// so callers clear the record first.
void getLensStuff(LensStuff& lens, const CameraMetadata& metadata);

// Fills gaps from the lens name and, for Nikon makes, from the lens list.
void completeLensStuff(LensStuff& lens);

} // namespace zentavo
