/*
 * Builds a LensStuff in two passes. getLensStuff copies what the decoder found, taking maker notes
 * before EXIF for the name and ranges, and evens out the two ends of each range. completeLensStuff
 * then closes gaps in a fixed order: parse the lens name, look up the lens ID, and last search the
 * list by range. Each step tests what the earlier ones left, with zero or an empty text meaning
 * unknown, so both the order of the passes and that of the steps matter.
 */
#include "metadata/lens_stuff.h"

#include "metadata/lens_lookup.h"
#include "metadata/lens_name_parser.h"
#include "shared/text_helpers.h"

#include <cstring>

namespace zentavo {

namespace {

// Copies a decoder text of `sourceSize` bytes, which need not end in NUL.
template <std::size_t targetSize>
void copyText(char (&target)[targetSize], const char* source, std::size_t sourceSize) {
    // The bounded length keeps a source without a NUL from being read past its end. Longer texts
    // are cut to leave room for the NUL: 300 characters into 256 bytes keep 255.
    const std::size_t length = strnlen(source, sourceSize);
    const std::size_t count = length < targetSize ? length : targetSize - 1;
    std::memcpy(target, source, count);
    target[count] = '\0';
}

template <std::size_t targetSize, std::size_t sourceSize>
bool copyIfGiven(char (&target)[targetSize], const char (&source)[sourceSize]) {
    if (!source[0])
        return false;
    copyText(target, source, sourceSize);
    return true;
}

// The maker-note value when it is given, else the EXIF one when that is.
void takeFirstGiven(double& field, float makerNote, float exif) {
    if (makerNote != 0)
        field = makerNote;
    else if (exif != 0)
        field = exif;
}

// The int fields drop the fraction, so 10.5 mm becomes 10. truncateToInt also copes with NaN and
// huge values, for which a plain cast is undefined.
void takeFirstGiven(int& field, float makerNote, float exif) {
    if (makerNote != 0)
        field = truncateToInt(makerNote);
    else if (exif != 0)
        field = truncateToInt(exif);
}

template <std::size_t targetSize, std::size_t sourceSize>
void copyCameraName(char (&target)[targetSize], const char* stored,
                    const char (&normalised)[sourceSize]) {
    // The stored tag is a bare pointer of unknown size, so the target's size bounds the read.
    if (stored && stored[0])
        copyText(target, stored, targetSize);
    else
        copyText(target, normalised, sourceSize);
    removeEndingSpaces(target);
}

// The parser looks for lower-case "mm" and "f/". Lowering a copy lets it read "F/2.8" too, while
// lensName keeps its spelling.
void parseLowerCaseName(LensStuff& lens) {
    char name[sizeof lens.lensName];
    std::memcpy(name, lens.lensName, sizeof name);
    name[sizeof name - 1] = '\0';
    toLowerCase(name);
    getLensInfoFromName(name, lens.minFocal, lens.maxFocal, lens.maxApertureAtMinFocal,
                        lens.maxApertureAtMaxFocal);
}

void completeFromKey(LensStuff& lens) {
    const bool named = lens.lensName[0] != '\0';
    if (!named && isLensStuffComplete(lens)) {
        // The ranges are already known, so only the name is fetched; the null outputs keep the
        // parser from running.
        getLensInfoFromID(lens.make, lens.lensId, lens.lensName, nullptr, nullptr, nullptr,
                          nullptr);
    } else if (!isLensStuffComplete(lens)) {
        // A name already held is kept by passing null, and the list's name is then parsed from a
        // scratch buffer. Ranges that name states replace even the values already known.
        getLensInfoFromID(lens.make, lens.lensId, named ? nullptr : lens.lensName, &lens.minFocal,
                          &lens.maxFocal, &lens.maxApertureAtMinFocal, &lens.maxApertureAtMaxFocal);
    }
}

} // namespace

bool isLensStuffComplete(const LensStuff& lens) {
    return lens.minFocal != 0 && lens.maxFocal != 0 && lens.maxApertureAtMinFocal != 0 &&
           lens.maxApertureAtMaxFocal != 0;
}

void getLensStuff(LensStuff& lens, const CameraMetadata& metadata) {
    const libraw_data_t& data = *metadata.data;
    const libraw_lensinfo_t& exif = data.lens;
    const libraw_makernotes_lens_t& notes = data.lens.makernotes;

    if (!copyIfGiven(lens.lensName, notes.Lens))
        copyIfGiven(lens.lensName, exif.Lens);
    removeEndingSpaces(lens.lensName);

    lens.lensId = notes.LensID;
    lens.focalLength = truncateToInt(data.other.focal_len);
    lens.focalLength35 = metadata.focalLength35;

    takeFirstGiven(lens.minFocal, notes.MinFocal, exif.MinFocal);
    takeFirstGiven(lens.maxFocal, notes.MaxFocal, exif.MaxFocal);
    takeFirstGiven(lens.maxApertureAtMinFocal, notes.MaxAp4MinFocal, exif.MaxAp4MinFocal);
    takeFirstGiven(lens.maxApertureAtMaxFocal, notes.MaxAp4MaxFocal, exif.MaxAp4MaxFocal);
    lens.currentAperture = truncateToInt(notes.CurAp);
    lens.shotFocalLength = data.other.focal_len;
    // The f-number the file's EXIF data records, which is what other programs
    // show; the maker notes' current aperture is often a rounded step of it.
    lens.shotAperture = data.other.aperture != 0 ? data.other.aperture : notes.CurAp;

    copyCameraName(lens.make, metadata.storedMake, data.idata.make);
    copyCameraName(lens.model, metadata.storedModel, data.idata.model);

    // A single value stands for both ends: 50 and 0 become 50 and 50. Otherwise a fixed focal
    // length would count as incomplete in isLensStuffComplete.
    if (lens.minFocal != 0 && lens.maxFocal == 0)
        lens.maxFocal = lens.minFocal;
    if (lens.maxApertureAtMinFocal != 0 && lens.maxApertureAtMaxFocal == 0)
        lens.maxApertureAtMaxFocal = lens.maxApertureAtMinFocal;
    // The long end is never given a wider aperture than the short end.
    if (lens.maxApertureAtMinFocal > lens.maxApertureAtMaxFocal)
        lens.maxApertureAtMaxFocal = lens.maxApertureAtMinFocal;
}

void completeLensStuff(LensStuff& lens) {
    // Parsing overwrites the ranges the name states, so it is left out when the decoder gave all
    // four.
    if (lens.lensName[0] && !isLensStuffComplete(lens))
        parseLowerCaseName(lens);
    if (lens.lensId != 0)
        completeFromKey(lens);
    // A hit writes both the name and the ID, replacing whichever was there; a miss changes
    // neither. An ID still without a name at this point was not resolved by completeFromKey.
    if ((lens.lensId == 0 || !lens.lensName[0]) && isLensStuffComplete(lens))
        getLensFromInfo(lens.make, lens.minFocal, lens.maxFocal, lens.maxApertureAtMinFocal,
                        lens.maxApertureAtMaxFocal, lens.lensName, &lens.lensId);
}

} // namespace zentavo
