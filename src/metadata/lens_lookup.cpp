/*
 * Searches the Nikon lens table by key, by focal and aperture values, or by both, in linear scans
 * that stop at the first hit. For the value searches the numbers become texts once, before the
 * scan, and a row matches when its name contains all four, wherever they stand. The key search can
 * also hand the name it found to the name parser to get numbers back. Outputs are left as they
 * were when no row matches.
 */
#include "metadata/lens_lookup.h"

#include "metadata/lens_name_parser.h"
#include "metadata/nikon_lens_table.h"
#include "shared/text_helpers.h"

#include <charconv>
#include <cstring>
#include <string>

namespace zentavo {

namespace {

// Each name buffer handed in must have at least this size, because copyName sees only a pointer
// and cannot check it.
constexpr int lensNameSize = 256;

void copyName(char* nameOut, const char* name) {
    sprintf_s(nameOut, lensNameSize, "%s", name);
}

// "%.1f", without the host's locale, and the whole number when that has ".0":
// 4.0 gives "4", 2.8 stays "2.8", 10.5 stays "10.5".
std::string apertureText(double aperture) {
    // Fixed notation writes out every digit, and the largest double has 309 before the point, so a
    // short buffer would not do.
    char text[512];
    const auto result =
        std::to_chars(text, text + sizeof text, aperture, std::chars_format::fixed, 1);
    std::string formatted(text, result.ec == std::errc{} ? result.ptr : text);
    if (formatted.find(".0") != std::string::npos)
        formatted = std::to_string(truncateToInt(aperture));
    return formatted;
}

// The four texts a row's name must contain to match a focal and aperture range.
struct RangeTexts {
    std::string minFocal, maxFocal, apertureAtMin, apertureAtMax;

    // A long-end aperture that is not above the short-end one is replaced by it, so 2.8 and 0 look
    // for "2.8" twice.
    RangeTexts(int minFocalValue, int maxFocalValue, double atMin, double atMax)
        : minFocal(std::to_string(minFocalValue)), maxFocal(std::to_string(maxFocalValue)),
          apertureAtMin(apertureText(atMin)),
          apertureAtMax(apertureText(atMax > atMin ? atMax : atMin)) {}

    bool foundIn(const char* name) const {
        return std::strstr(name, minFocal.c_str()) && std::strstr(name, maxFocal.c_str()) &&
               std::strstr(name, apertureAtMin.c_str()) && std::strstr(name, apertureAtMax.c_str());
    }
};

} // namespace

// The first test compares a prefix, so "NIKON CORPORATION" passes; the second needs exactly
// "Nikon". A null make gives false.
bool isNikonMake(const char* make) {
    return make && (std::strncmp(make, "NIKON", 5) == 0 || std::strcmp(make, "Nikon") == 0);
}

int getLensInfoFromID(const char* make, uint64_t key, char* nameOut, int* minFocal, int* maxFocal,
                      double* maxApertureAtMinFocal, double* maxApertureAtMaxFocal) {
    // Stands in when the caller wants no name, as the parser still needs a text. It starts empty,
    // so a miss leaves an empty name and the parser returns 0.
    char scratch[lensNameSize] = {};
    char* name = nameOut ? nameOut : scratch;
    if (isNikonMake(make)) {
        for (std::size_t row = 0; row < NikonLensCount; ++row) {
            if (NikonLens[row].key == key) {
                copyName(name, NikonLens[row].name);
                break;
            }
        }
    }
    if (!minFocal && !maxFocal && !maxApertureAtMinFocal && !maxApertureAtMaxFocal)
        return 0;
    // The parser changes only the fields the name speaks of. Starting from the caller's values
    // means that writing back below leaves the others as they were.
    int minValue = minFocal ? *minFocal : 0;
    int maxValue = maxFocal ? *maxFocal : 0;
    double atMin = maxApertureAtMinFocal ? *maxApertureAtMinFocal : 0;
    double atMax = maxApertureAtMaxFocal ? *maxApertureAtMaxFocal : 0;
    const int result = getLensInfoFromName(name, minValue, maxValue, atMin, atMax);
    if (minFocal)
        *minFocal = minValue;
    if (maxFocal)
        *maxFocal = maxValue;
    if (maxApertureAtMinFocal)
        *maxApertureAtMinFocal = atMin;
    if (maxApertureAtMaxFocal)
        *maxApertureAtMaxFocal = atMax;
    return result;
}

bool getLensFromInfo(const char* make, int minFocal, int maxFocal, double apertureAtMin,
                     double apertureAtMax, char* nameOut, uint64_t* keyOut) {
    if (!isNikonMake(make))
        return false;
    const RangeTexts texts(minFocal, maxFocal, apertureAtMin, apertureAtMax);
    for (std::size_t row = 0; row < NikonLensCount; ++row) {
        if (!texts.foundIn(NikonLens[row].name))
            continue;
        if (nameOut)
            copyName(nameOut, NikonLens[row].name);
        if (keyOut)
            *keyOut = NikonLens[row].key;
        return true;
    }
    return false;
}

bool getFullLensName(char* nameOut, const char* make, uint64_t key, int minFocal, int maxFocal,
                     double apertureAtMin, double apertureAtMax) {
    if (key == 0 || !isNikonMake(make))
        return false;
    const RangeTexts texts(minFocal, maxFocal, apertureAtMin, apertureAtMax);
    for (std::size_t row = 0; row < NikonLensCount; ++row) {
        // Rows can share a key, so the scan goes on past one whose key fits but whose name lacks
        // the range texts.
        if (NikonLens[row].key == key && texts.foundIn(NikonLens[row].name)) {
            if (nameOut)
                copyName(nameOut, NikonLens[row].name);
            return true;
        }
    }
    return false;
}

} // namespace zentavo
