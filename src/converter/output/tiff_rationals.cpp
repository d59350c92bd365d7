#include "converter/output/tiff_rationals.h"

#include <cerrno>
#include <cmath>
#include <unistd.h>

namespace zentavo::converter {

namespace {

constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kTypeRational = 5;
constexpr uint16_t kTypeIfd = 13;
constexpr int kEntrySize = 12;
constexpr unsigned kMaxEntries = 4096; // far beyond any directory we write

// Reads and writes the file's numbers in its own byte order.
class TiffFile {
  public:
    explicit TiffFile(int descriptor) : descriptor_(descriptor) {}

    bool open(uint32_t& firstDirectory) {
        uint8_t header[8];
        if (!read(0, header, sizeof header))
            return false;
        if (header[0] == 'I' && header[1] == 'I')
            bigEndian_ = false;
        else if (header[0] == 'M' && header[1] == 'M')
            bigEndian_ = true;
        else
            return false;
        firstDirectory = number(header + 4, 4);
        return number(header + 2, 2) == 42;
    }

    // The entry of `tag` in the directory at `directory`.
    bool findEntry(uint32_t directory, uint16_t tag, uint16_t& type, uint32_t& count,
                   uint32_t& value) {
        uint8_t bytes[kEntrySize];
        if (!read(directory, bytes, 2))
            return false;
        const uint32_t entries = number(bytes, 2);
        if (entries > kMaxEntries)
            return false;
        for (uint32_t i = 0; i < entries; ++i) {
            if (!read(directory + 2 + i * kEntrySize, bytes, kEntrySize))
                return false;
            if (number(bytes, 2) != tag)
                continue;
            type = static_cast<uint16_t>(number(bytes + 2, 2));
            count = number(bytes + 4, 4);
            value = number(bytes + 8, 4);
            return true;
        }
        return false;
    }

    bool writeRational(uint32_t offset, Rational value) {
        uint8_t bytes[8];
        put(bytes, value.numerator);
        put(bytes + 4, value.denominator);
        return ::pwrite(descriptor_, bytes, sizeof bytes, offset) == sizeof bytes;
    }

  private:
    bool read(uint32_t offset, uint8_t* bytes, std::size_t size) {
        return ::pread(descriptor_, bytes, size, offset) == static_cast<ssize_t>(size);
    }

    uint32_t number(const uint8_t* bytes, int size) const {
        uint32_t result = 0;
        for (int i = 0; i < size; ++i)
            result = result << 8 | bytes[bigEndian_ ? i : size - 1 - i];
        return result;
    }

    void put(uint8_t* bytes, uint32_t value) const {
        for (int i = 0; i < 4; ++i)
            bytes[bigEndian_ ? 3 - i : i] = static_cast<uint8_t>(value >> 8 * i);
    }

    int descriptor_;
    bool bigEndian_ = false;
};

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
    TiffFile file(descriptor);
    uint32_t directory = 0;
    if (!file.open(directory))
        return fail();
    uint16_t type = 0;
    uint32_t count = 0, value = 0;
    if (where.subdirectoryTag != 0) {
        if (!file.findEntry(directory, where.subdirectoryTag, type, count, value) ||
            (type != kTypeLong && type != kTypeIfd) || count != 1)
            return fail();
        directory = value;
    }
    if (!file.findEntry(directory, where.tag, type, count, value) || type != kTypeRational ||
        count != values.size())
        return fail();
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!file.writeRational(value + 8 * static_cast<uint32_t>(i), values[i]))
            return fail();
    return true;
}

} // namespace zentavo::converter
