// The info text the main dialog shows for a raw file, composed from what
// identification found: texts and numbers as a damaged file may give them.
#include "camera_input.h"
#include "converter/pipeline/info_text.h"

#include <cstring>
#include <string>

using namespace zentavo;
using namespace zentavo::converter;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::keepInitialConverterState();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::restoreInitialConverterState();
    fuzz::InputReader input(data, size);
    fuzz::CameraInput camera;
    fuzz::readCameraInput(input, camera);
    const std::string outputFile = input.text(300);

    char shutter[64];
    formatShutterText(camera.data->other.shutter, shutter);
    FUZZ_CHECK(std::memchr(shutter, '\0', sizeof shutter) != nullptr);
    char lens[256];
    formatLensText(*camera.data, lens);
    FUZZ_CHECK(std::memchr(lens, '\0', sizeof lens) != nullptr);

    composeInfoText(*camera.data, outputFile.c_str());
    FUZZ_CHECK(std::memchr(imageInfo, '\0', sizeof imageInfo) != nullptr);
    FUZZ_CHECK(std::strncmp(imageInfo, camera.data->idata.make,
                            std::min(std::strlen(camera.data->idata.make), sizeof imageInfo - 1)) ==
               0);
    // The thumbnail is named only by its whole path.
    FUZZ_CHECK(thumbFile[0] == '\0' || outputFile == thumbFile);
    return 0;
}
