#include "format/raw_identity.h"

#include "converter/pipeline/converter.h"
#include "converter/pipeline/converter_state.h"
#include "converter/pipeline/output_naming.h"
#include "shared/file_helpers.h"

#include <string>
#include <vector>

namespace zentavo {

namespace {
std::string identifiedFile;
int identifiedImages = 0;
}

// Identification also writes the file's thumbnail; the plug-in only wants
// the camera and lens, so a thumbnail that was not there before goes again.
int identifyRawFile(const char* path) {
    identifiedFile = path;
    std::vector<std::string> newThumbnails;
    for (const char* extension : {".jpg", ".ppm"}) {
        std::string name =
            converter::outputName(converter::zentavo_outputPath, path, true, extension);
        if (!name.empty() && !pathExists(name.c_str()))
            newThumbnails.push_back(std::move(name));
    }
    const int images = converter::zentavoConverterIdentify(path);
    identifiedImages = images;
    for (const std::string& name : newThumbnails)
        DeleteFile(name.c_str());
    return images;
}

int identifyRawFileOnce(const char* path) {
    return identifiedFile == path ? identifiedImages : identifyRawFile(path);
}

void forgetIdentification() {
    identifiedFile.clear();
    identifiedImages = 0;
}

} // namespace zentavo
