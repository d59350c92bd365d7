#include "converter/output/tiff_rationals.h"

#include "converter/output/tiff_in_place.h"

#include <cerrno>
#include <cmath>

namespace zentavo::converter {

namespace {

constexpr uint16_t kTypeRational = 5;

bool fail() {
    if (errno == 0)
        errno = EINVAL;
    return false;
}

} // namespace

Rational decimalRational(double value) {
    if (!std::isfinite(value) || value <= 0 || value > 1e6)
        return {0, 0};
    uint32_t denominator = 100;
    auto numerator = static_cast<uint32_t>(std::lround(value * denominator));
    while (denominator > 1 && numerator % 10 == 0) {
        numerator /= 10;
        denominator /= 10;
    }
    return numerator == 0 ? Rational{0, 0} : Rational{numerator, denominator};
}

bool rewriteRationals(int descriptor, RationalTag where, std::span<const Rational> values) {
    errno = 0;
    TiffInPlace file(descriptor);
    if (!file.open())
        return fail();
    uint32_t directory = file.firstDirectory();
    if (where.subdirectoryTag != 0 && !file.subdirectory(where.subdirectoryTag, directory))
        return fail();
    TiffEntryAt entry;
    if (!file.findEntry(directory, where.tag, entry) || entry.type != kTypeRational ||
        entry.count != values.size())
        return fail();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const uint32_t words[2] = {values[i].numerator, values[i].denominator};
        if (!file.writeLongs(entry.value + 8 * static_cast<uint32_t>(i), words, 2))
            return fail();
    }
    return true;
}

} // namespace zentavo::converter
