// The Nikon composite lens list: the eight bytes of a Nikon body's lens data
// (lens ID number, f-stops, focal and aperture codes, MCU version, lens type)
// read as one big-endian key, with the lens it names. Rows are sorted by key;
// a few keys name more than one lens, and lookups take the first of them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zentavo {

struct NikonLensRow {
    uint64_t key;
    const char* name;
};

extern const NikonLensRow NikonLens[];
extern const std::size_t NikonLensCount;

} // namespace zentavo
