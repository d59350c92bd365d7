// Rationals written exactly. libtiff makes every rational it writes from a
// float: 0 becomes 0/1, where DNG and EXIF readers expect 0/0 for "unknown",
// and 5.6 becomes 11744051/2097152. Such values are rewritten in the finished
// file instead, into the room libtiff gave them.
#pragma once

#include <cstdint>
#include <span>

namespace zentavo::converter {

struct Rational {
    uint32_t numerator = 0;
    uint32_t denominator = 0;
};

// `value` as an exact decimal fraction of up to two places, in its shortest
// form (5.6 is 56/10, 24 is 24/1): every focal length and f-number lenses are
// named by. 0/0, "unknown", for a value that is not positive.
Rational decimalRational(double value);

// Where a rational tag lies: in the first directory (`subdirectoryTag` 0), or
// in the subdirectory that tag of the first directory points at.
struct RationalTag {
    uint16_t subdirectoryTag;
    uint16_t tag;
};

// Replaces the values of the tag in the classic TIFF file open for reading
// and writing at `descriptor`. False, with errno set, when the file cannot be
// read or written or does not hold the tag as that many RATIONALs.
bool rewriteRationals(int descriptor, RationalTag where, std::span<const Rational> values);

} // namespace zentavo::converter
