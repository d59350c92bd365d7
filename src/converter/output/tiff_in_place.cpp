#include "converter/output/tiff_in_place.h"

#include <cerrno>
#include <unistd.h>

namespace zentavo::converter {

namespace {

constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kTypeIfd = 13;
constexpr int kEntrySize = 12;
constexpr unsigned kMaxEntries = 4096; // far beyond any directory we write

} // namespace

bool TiffInPlace::open() {
    uint8_t header[8];
    if (!read(0, header, sizeof header))
        return false;
    if (header[0] == 'I' && header[1] == 'I')
        bigEndian_ = false;
    else if (header[0] == 'M' && header[1] == 'M')
        bigEndian_ = true;
    else
        return false;
    firstDirectory_ = number(header + 4, 4);
    return number(header + 2, 2) == 42;
}

bool TiffInPlace::findEntry(uint32_t directory, uint16_t tag, TiffEntryAt& entry) {
    uint8_t bytes[kEntrySize];
    if (!read(directory, bytes, 2))
        return false;
    const uint32_t entries = number(bytes, 2);
    if (entries > kMaxEntries)
        return false;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t at = directory + 2 + i * kEntrySize;
        if (!read(at, bytes, kEntrySize))
            return false;
        if (number(bytes, 2) != tag)
            continue;
        entry = {at, static_cast<uint16_t>(number(bytes + 2, 2)), number(bytes + 4, 4),
                 number(bytes + 8, 4)};
        return true;
    }
    return false;
}

bool TiffInPlace::subdirectory(uint16_t tag, uint32_t& directory) {
    TiffEntryAt entry;
    if (!findEntry(firstDirectory_, tag, entry) ||
        (entry.type != kTypeLong && entry.type != kTypeIfd) || entry.count != 1)
        return false;
    directory = entry.value;
    return true;
}

bool TiffInPlace::writeType(const TiffEntryAt& entry, uint16_t type) {
    uint8_t bytes[2];
    put(bytes, type, 2);
    return ::pwrite(descriptor_, bytes, sizeof bytes, entry.at + 2) == sizeof bytes;
}

bool TiffInPlace::writeLongs(uint32_t offset, const uint32_t* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        uint8_t bytes[4];
        put(bytes, values[i], 4);
        if (::pwrite(descriptor_, bytes, sizeof bytes, offset + 4 * i) != sizeof bytes)
            return false;
    }
    return true;
}

bool TiffInPlace::read(uint32_t offset, uint8_t* bytes, std::size_t size) {
    return ::pread(descriptor_, bytes, size, offset) == static_cast<ssize_t>(size);
}

uint32_t TiffInPlace::number(const uint8_t* bytes, int size) const {
    uint32_t result = 0;
    for (int i = 0; i < size; ++i)
        result = result << 8 | bytes[bigEndian_ ? i : size - 1 - i];
    return result;
}

void TiffInPlace::put(uint8_t* bytes, uint32_t value, int size) const {
    for (int i = 0; i < size; ++i)
        bytes[bigEndian_ ? size - 1 - i : i] = static_cast<uint8_t>(value >> 8 * i);
}

bool retypeFirstDirectoryEntry(int descriptor, uint16_t tag, uint16_t from, uint16_t to) {
    errno = 0;
    TiffInPlace file(descriptor);
    TiffEntryAt entry;
    const bool done = file.open() && file.findEntry(file.firstDirectory(), tag, entry) &&
                      (entry.type != from || file.writeType(entry, to));
    if (!done && errno == 0)
        errno = EINVAL;
    return done;
}

} // namespace zentavo::converter
