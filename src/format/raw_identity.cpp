#include "format/raw_identity.h"

#include "converter/pipeline/converter.h"
#include "converter/pipeline/converter_state.h"
#include "shared/text_helpers.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace zentavo {

namespace {
std::string identifiedFile;
int identifiedImages = 0;

// A folder of our own for the thumbnail that identification writes; empty
// when none can be made.
std::string scratchFolder() {
    std::error_code error;
    std::string pattern = (fs::temp_directory_path(error) / "zentavo-identify-XXXXXX").string();
    return error || !::mkdtemp(pattern.data()) ? std::string() : pattern;
}

} // namespace

// Identification also writes the file's thumbnail under the converter's
// output base, which names the last conversion: beside it, it would replace
// that conversion's preview (or a file of the user's). The plug-in only wants
// the camera and lens, so the thumbnail goes into a scratch folder that goes
// with it.
int identifyRawFile(const char* path) {
    identifiedFile = path;
    identifiedImages = 0;
    const std::string scratch = scratchFolder();
    if (scratch.empty())
        return 0;
    {
        auto lock = converter::lockConverter();
        const std::string base = converter::zentavo_outputPath;
        sprintf_s(converter::zentavo_outputPath, sizeof converter::zentavo_outputPath,
                  "%s/identified", scratch.c_str());
        identifiedImages = converter::zentavoConverterIdentify(path);
        sprintf_s(converter::zentavo_outputPath, sizeof converter::zentavo_outputPath, "%s",
                  base.c_str());
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return identifiedImages;
}

int identifyRawFileOnce(const char* path) {
    return identifiedFile == path ? identifiedImages : identifyRawFile(path);
}

void forgetIdentification() {
    identifiedFile.clear();
    identifiedImages = 0;
}

} // namespace zentavo
