#include "camera_input.h"

#include "metadata/nikon_lens_table.h"

#include <cstring>
#include <memory>
#include <string>

namespace zentavo::fuzz {

namespace {

// Makes the lens code treats apart, picked by a byte; other values leave
// the make to the input's text.
const char* const kMakes[] = {"NIKON CORPORATION", "Nikon", "PENTAX", "RICOH IMAGING", "Canon"};

// One byte of the array is held back for the terminator: a 64-byte field takes at most 63
// characters.
template <size_t size> void readText(InputReader& input, char (&target)[size]) {
    const std::string text = input.text(size - 1);
    std::memcpy(target, text.data(), text.size());
    target[text.size()] = '\0';
}

void readMake(InputReader& input, char (&make)[64]) {
    const uint8_t choice = input.byte();
    if (choice < std::size(kMakes))
        std::snprintf(make, sizeof make, "%s", kMakes[choice]);
    else
        readText(input, make);
}

// A key of the Nikon list (so that lookups find rows), or any 64 bits.
uint64_t readLensKey(InputReader& input) {
    // An even pick is halved to get the row, so 6 means row 3, wrapped at the list's length; an
    // odd one takes eight more bytes as the key.
    const auto pick = input.value<uint16_t>();
    if (pick % 2 == 0)
        return NikonLens[(pick / 2) % NikonLensCount].key;
    return input.value<uint64_t>();
}

} // namespace

libraw_data_t& sharedCameraRecord() {
    static const auto record = std::make_unique<libraw_data_t>();
    return *record;
}

void readCameraInput(InputReader& input, CameraInput& camera) {
    libraw_data_t& data = *camera.data;
    std::memset(&data, 0, sizeof data);
    readMake(input, data.idata.make);
    readText(input, data.idata.model);
    // Read apart from the make above, so the two can disagree.
    readMake(input, camera.storedMake);
    readText(input, camera.storedModel);

    libraw_lensinfo_t& lens = data.lens;
    libraw_makernotes_lens_t& notes = lens.makernotes;
    readText(input, notes.Lens);
    readText(input, lens.Lens);
    notes.LensID = readLensKey(input);
    for (float* field : {&notes.MinFocal, &notes.MaxFocal, &notes.MaxAp4MinFocal,
                         &notes.MaxAp4MaxFocal, &notes.CurAp, &lens.MinFocal, &lens.MaxFocal,
                         &lens.MaxAp4MinFocal, &lens.MaxAp4MaxFocal, &data.other.focal_len,
                         &data.other.iso_speed, &data.other.shutter, &data.other.aperture})
        *field = input.value<float>();
    lens.FocalLengthIn35mmFormat = input.value<uint16_t>();
    data.sizes.raw_width = input.value<uint16_t>();
    data.sizes.raw_height = input.value<uint16_t>();
}

} // namespace zentavo::fuzz
