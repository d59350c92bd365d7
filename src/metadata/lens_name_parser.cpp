#include "metadata/lens_name_parser.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace zentavo {

namespace {

bool isNumberCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '.';
}

// Decimal reading independent of the host's locale; a run such as "." or an
// out-of-range one reads as 0.
double readNumber(const char* first, const char* last) {
    double value = 0;
    if (std::from_chars(first, last, value).ec != std::errc{})
        value = 0;
    return value;
}

// The first "-" that follows a digit or ".": the one between the two ends of
// the focal range ("Zoom-Nikkor" and "AT-X" are passed over).
const char* findFocalRangeDash(const char* name) {
    for (const char* dash = std::strchr(name, '-'); dash; dash = std::strchr(dash + 1, '-'))
        if (dash > name && isNumberCharacter(dash[-1]))
            return dash;
    return nullptr;
}

void readFocalRange(const char* name, int& minFocal, int& maxFocal) {
    if (const char* dash = findFocalRangeDash(name)) {
        minFocal = truncateToInt(getStrValueBefore(name, dash));
        maxFocal = truncateToInt(getStrValueAfter(dash));
    } else if (const char* mm = std::strstr(name, "mm")) {
        minFocal = truncateToInt(getStrValueBefore(name, mm));
        maxFocal = minFocal;
    }
    // Names such as "Carl Zeiss Distagon T* 3.5/18 ZF.2" say nothing we can
    // read safely: the focal fields keep their values.
}

void readApertureRange(const char* name, double& atMinFocal, double& atMaxFocal) {
    const char* marker = std::strstr(name, "f/");
    if (!marker)
        return;
    if (const char* dash = std::strchr(marker + 2, '-')) {
        atMinFocal = getStrValueBefore(name, dash);
        atMaxFocal = getStrValueAfter(dash);
    } else {
        atMinFocal = getStrValueAfter(marker + 1);
        atMaxFocal = atMinFocal;
    }
}

} // namespace

int truncateToInt(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

double getStrValueBefore(const char* text, const char* position) {
    const char* start = position;
    while (start > text && isNumberCharacter(start[-1]))
        --start;
    return readNumber(start, position);
}

double getStrValueAfter(const char* position) {
    const char* start = position + 1;
    const char* end = start;
    while (isNumberCharacter(*end))
        ++end;
    return readNumber(start, end);
}

int getLensInfoFromName(const char* name, int& minFocal, int& maxFocal,
                        double& maxApertureAtMinFocal, double& maxApertureAtMaxFocal) {
    if (!name || !*name)
        return 0;
    readFocalRange(name, minFocal, maxFocal);
    readApertureRange(name, maxApertureAtMinFocal, maxApertureAtMaxFocal);
    return 1;
}

} // namespace zentavo
