#include "converter/pipeline/info_text.h"

#include "converter/pipeline/converter.h"
#include "converter/pipeline/converter_state.h"
#include "converter/pipeline/hooks.h"
#include "metadata/lens_lookup.h"
#include "metadata/lens_name_parser.h"
#include "shared/text_helpers.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zentavo::converter {

int bGetInfo = 0;
char imageInfo[256] = "";
char thumbFile[272] = "";

namespace {

constexpr int kLensTextSize = 256;
constexpr int kThumbPathSize = 260;                         // the caller's buffer
constexpr const char* kThumbnailName = "preview.thumb.jpg"; // or ".ppm", as long

// The maker notes' value, or the EXIF data's when the maker notes have none.
// A damaged file may give any float: whole numbers are taken with
// truncateToInt, which clamps instead of overflowing.
float either(float makerNote, float exif) {
    return makerNote != 0 ? makerNote : exif;
}

// "18-55mm/3.5-5.6" from the focal and aperture ranges.
void rangeLensText(const libraw_lensinfo_t& lens, char* text) {
    const libraw_makernotes_lens_t& notes = lens.makernotes;
    const int minFocal = truncateToInt(either(notes.MinFocal, lens.MinFocal));
    const int maxFocal = truncateToInt(either(notes.MaxFocal, lens.MaxFocal));
    const float apertureAtMin = either(notes.MaxAp4MinFocal, lens.MaxAp4MinFocal);
    const float apertureAtMax = either(notes.MaxAp4MaxFocal, lens.MaxAp4MaxFocal);
    if (minFocal == 0) {
        sprintf_s(text, kLensTextSize, "Unknown Lens");
        return;
    }
    std::string built = std::to_string(minFocal);
    if (maxFocal != 0 && maxFocal != minFocal)
        built += "-" + std::to_string(maxFocal);
    built += "mm";
    char aperture[32];
    if (apertureAtMin != 0) {
        sprintf_s(aperture, sizeof aperture, "/%.1f", apertureAtMin);
        built += aperture;
        if (apertureAtMax != 0 && apertureAtMax != apertureAtMin) {
            sprintf_s(aperture, sizeof aperture, "-%.1f", apertureAtMax);
            built += aperture;
        }
    }
    sprintf_s(text, kLensTextSize, "%s", built.c_str());
}

// The lens as the file or the Nikon lens list names it; false when neither does.
bool namedLensText(const libraw_data_t& data, char* text) {
    const libraw_lensinfo_t& lens = data.lens;
    const libraw_makernotes_lens_t& notes = lens.makernotes;
    const char* make = data.idata.make;
    const int minFocal = truncateToInt(notes.MinFocal);
    const int maxFocal = truncateToInt(notes.MaxFocal);
    if (notes.Lens[0] || lens.Lens[0]) {
        sprintf_s(text, kLensTextSize, "%s", notes.Lens[0] ? notes.Lens : lens.Lens);
        return true;
    }
    if (getFullLensName(text, make, notes.LensID, minFocal, maxFocal, notes.MaxAp4MinFocal,
                        notes.MaxAp4MaxFocal))
        return true;
    // Without a focal length every name of the list would match the text "0".
    return minFocal != 0 && getLensFromInfo(make, minFocal, maxFocal, notes.MaxAp4MinFocal,
                                            notes.MaxAp4MaxFocal, text, nullptr);
}

} // namespace

void formatShutterText(double exposureTime, char* text) {
    if (exposureTime > 0 && exposureTime < 1) {
        // Exposure times arrive as floats: 1/250 s is 0.0040000002, whose
        // reciprocal falls just short of 250.
        const double reciprocal = (1.0 / exposureTime) * (1.0 + 1e-6);
        sprintf_s(text, 64, "1/%d s", truncateToInt(reciprocal));
    } else {
        sprintf_s(text, 64, "%0.1f s", exposureTime);
    }
}

void formatLensText(const libraw_data_t& data, char* text) {
    std::memset(text, 0, kLensTextSize);
    if (!namedLensText(data, text))
        rangeLensText(data.lens, text);
    removeEndingSpaces(text);
}

void composeInfoText(const libraw_data_t& data, const char* outputFile) {
    char shutter[64];
    char lens[kLensTextSize];
    formatShutterText(data.other.shutter, shutter);
    formatLensText(data, lens);
    sprintf_s(imageInfo, sizeof imageInfo, "%s %s, ISO %d, %s, f/%0.1f, %d mm, %s, %d x %d px",
              data.idata.make, data.idata.model, truncateToInt(data.other.iso_speed), shutter,
              data.other.aperture, truncateToInt(data.other.focal_len), lens, data.sizes.raw_width,
              data.sizes.raw_height);
    // A name cut to fit would point at another file.
    if (outputFile && outputFile[0] && std::strlen(outputFile) < sizeof thumbFile)
        sprintf_s(thumbFile, sizeof thumbFile, "%s", outputFile);
}

void zentavoConverterGetInfo(const char* rawPath, char* info, char* thumbPath) {
    auto lock = lockConverter();
    char folder[512];
    getTempFolder(folder);
    // A file without a thumbnail must not be shown with the previous file's text.
    imageInfo[0] = info[0] = '\0';
    thumbFile[0] = thumbPath[0] = '\0';
    // No folder (its path did not fit) would put the thumbnail into the working directory.
    const size_t thumbLength = std::strlen(folder) + std::strlen(kThumbnailName);
    if (!folder[0] || thumbLength >= size_t(kThumbPathSize)) {
        std::fprintf(stderr, "%s: no temporary folder that the thumbnail's path fits\n", rawPath);
        return;
    }
    sprintf_s(zentavo_outputPath, sizeof zentavo_outputPath, "%s%s", folder, "preview");

    char program[] = "zentavo";
    char thumbnail[] = "-e";
    std::vector<char> path(rawPath, rawPath + std::strlen(rawPath) + 1);
    char* argv[] = {program, thumbnail, path.data(), nullptr};
    bGetInfo = 1;
    main_new(3, argv);
    bGetInfo = 0;

    sprintf_s(info, 256, "%s", imageInfo);
    sprintf_s(thumbPath, kThumbPathSize, "%s", thumbFile);
}

} // namespace zentavo::converter
