// Lens names and the Nikon lens list. First byte even: the rest is a lens
// name for the name parser; odd: the rest is a camera record, whose lens is
// gathered and completed as for a sidecar and looked up in the list.
#include "camera_input.h"
#include "metadata/lens_lookup.h"
#include "metadata/lens_name_parser.h"
#include "metadata/lens_stuff.h"

#include <cmath>
#include <cstring>
#include <string>

using namespace zentavo;

namespace {

constexpr size_t kNameSize = 256;

bool isReadNumber(double value) {
    return std::isfinite(value) && value >= 0;
}

void fuzzName(std::string_view input) {
    const std::string name(input.substr(0, std::min(input.size(), kNameSize - 1)));
    const char* text = name.c_str();
    const size_t length = std::strlen(text);
    // Numbers around every separator, as the parser reads them.
    for (size_t at = 0; at < length; ++at) {
        if ((text[at] >= '0' && text[at] <= '9') || text[at] == '.')
            continue;
        FUZZ_CHECK(isReadNumber(getStrValueBefore(text, text + at)));
        FUZZ_CHECK(isReadNumber(getStrValueAfter(text + at)));
    }
    FUZZ_CHECK(isReadNumber(getStrValueBefore(text, text + length)));
    int minFocal = -1, maxFocal = -1;
    double atMin = -1, atMax = -1;
    const int result = getLensInfoFromName(text, minFocal, maxFocal, atMin, atMax);
    FUZZ_CHECK(result == (length > 0 ? 1 : 0));
    FUZZ_CHECK(minFocal >= -1 && maxFocal >= -1);
    FUZZ_CHECK(atMin == -1 || isReadNumber(atMin));
    FUZZ_CHECK(atMax == -1 || isReadNumber(atMax));
}

void checkName(const char* name) {
    FUZZ_CHECK(std::memchr(name, '\0', kNameSize) != nullptr);
}

void fuzzCamera(fuzz::InputReader& input) {
    fuzz::CameraInput camera;
    fuzz::readCameraInput(input, camera);
    const libraw_data_t& data = *camera.data;
    LensStuff lens;
    std::memset(&lens, 0, sizeof lens);
    getLensStuff(lens, {&data, camera.storedMake, camera.storedModel,
                        data.lens.FocalLengthIn35mmFormat});
    checkName(lens.lensName);
    checkName(lens.make);
    checkName(lens.model);
    completeLensStuff(lens);
    checkName(lens.lensName);

    char name[kNameSize] = "";
    int minFocal = 0, maxFocal = 0;
    double atMin = 0, atMax = 0;
    getLensInfoFromID(lens.make, lens.lensId, name, &minFocal, &maxFocal, &atMin, &atMax);
    checkName(name);
    uint64_t key = 0;
    if (getLensFromInfo(lens.make, lens.minFocal, lens.maxFocal, lens.maxApertureAtMinFocal,
                        lens.maxApertureAtMaxFocal, name, &key)) {
        checkName(name);
        // The row found by its ranges is also found by its key and ranges.
        char again[kNameSize] = "";
        FUZZ_CHECK(key == 0 ||
                   getFullLensName(again, lens.make, key, lens.minFocal, lens.maxFocal,
                                   lens.maxApertureAtMinFocal, lens.maxApertureAtMaxFocal));
    }
    getFullLensName(name, lens.make, lens.lensId, lens.minFocal, lens.maxFocal,
                    lens.maxApertureAtMinFocal, lens.maxApertureAtMaxFocal);
    checkName(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader input(data, size);
    if (input.byte() % 2 == 0)
        fuzzName(input.rest());
    else
        fuzzCamera(input);
    return 0;
}
