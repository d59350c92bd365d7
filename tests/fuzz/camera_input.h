// An identification record filled from fuzzer input: the texts and numbers a
// raw file's tags and maker notes put into LibRaw's record, with any bits
// (NaN, infinities, huge values) since a damaged file can give any.
#pragma once

#include "fuzz_support.h"

#include <libraw/libraw.h>

namespace zentavo::fuzz {

// The record is large: one for the whole process, so that each input costs
// the code under test rather than fresh pages for a new record.
libraw_data_t& sharedCameraRecord();

struct CameraInput {
    libraw_data_t* data = &sharedCameraRecord();
    char storedMake[64] = "";
    char storedModel[64] = "";
};

// Reads the record's fields from `input`; every other field is zero.
void readCameraInput(InputReader& input, CameraInput& camera);

} // namespace zentavo::fuzz
