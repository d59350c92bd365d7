// Edits of a finished classic TIFF file in place, for values libtiff cannot
// be told to write as readers expect them: nothing moves, only entries and
// values within the room they already have change.
#pragma once

#include <cstdint>
#include <cstddef>

namespace zentavo::converter {

// One directory entry as stored, and where it lies.
struct TiffEntryAt {
    uint32_t at = 0; // of its tag
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0; // the value itself, or its offset
};

// Reads and writes a TIFF file open for reading and writing, in its own byte
// order.
class TiffInPlace {
  public:
    explicit TiffInPlace(int descriptor) : descriptor_(descriptor) {}

    // Reads the header: false unless it is a classic TIFF header.
    bool open();
    uint32_t firstDirectory() const { return firstDirectory_; }

    // The entry of `tag` in the directory at `directory`.
    bool findEntry(uint32_t directory, uint16_t tag, TiffEntryAt& entry);

    // The directory the entry `tag` of the first directory points at (a LONG
    // or IFD of count 1).
    bool subdirectory(uint16_t tag, uint32_t& directory);

    bool writeType(const TiffEntryAt& entry, uint16_t type);
    bool writeLongs(uint32_t offset, const uint32_t* values, std::size_t count);

  private:
    bool read(uint32_t offset, uint8_t* bytes, std::size_t size);
    uint32_t number(const uint8_t* bytes, int size) const;
    void put(uint8_t* bytes, uint32_t value, int size) const;

    int descriptor_;
    bool bigEndian_ = false;
    uint32_t firstDirectory_ = 0;
};

// Rewrites the entry `tag` of the first directory, stored with type `from`,
// as type `to` of the same size. True when done or when the entry does not
// have type `from`; false, with errno set, when the file cannot be read or
// written or has no such entry.
bool retypeFirstDirectoryEntry(int descriptor, uint16_t tag, uint16_t from, uint16_t to);

} // namespace zentavo::converter
