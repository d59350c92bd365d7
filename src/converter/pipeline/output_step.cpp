#include "converter/pipeline/output_step.h"

#include <cstdio>

namespace zentavo::converter {

bool writeOutputFile(const OutputRequest& request) {
    // The DNG and TIFF writers are not part of this build yet.
    std::fprintf(stderr, "%s: no writer for %s in this build\n", request.inputPath,
                 request.outputName);
    return false;
}

} // namespace zentavo::converter
