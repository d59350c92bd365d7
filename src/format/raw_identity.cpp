#include "format/raw_identity.h"

#include "converter/pipeline/converter.h"

#include <string>

namespace zentavo {

namespace {
std::string identifiedFile;
}

int identifyRawFile(const char* path) {
    identifiedFile = path;
    return converter::zentavoConverterIdentify(path);
}

void identifyRawFileOnce(const char* path) {
    if (identifiedFile != path)
        identifyRawFile(path);
}

void forgetIdentification() {
    identifiedFile.clear();
}

} // namespace zentavo
