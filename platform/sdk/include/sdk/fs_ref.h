// File reference: an opaque 80-byte value naming an existing file, made and
// read by the OS layer (FSPathMakeRef / FSRefMakePath in platform/os).
#pragma once

#include <cstdint>

struct FSRef {
    uint8_t hidden[80];
};

static_assert(sizeof(FSRef) == 80);
