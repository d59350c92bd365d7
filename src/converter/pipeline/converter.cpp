/*
 * Serialises conversions behind one recursive mutex and turns each request into an argument vector
 * for runFiles(), which parses the options and runs a FilePipeline for each file argument.
 * zentavoConverter() first resets part of the process-wide options and stores the plug-in's
 * choices, so that the option string is parsed on top of them. The raw image count and the last
 * identification outlive the call and are read afterwards; holding lockConverter() across both
 * keeps another conversion from replacing them in between.
 */
#include "converter/pipeline/converter.h"

#include "converter/pipeline/argument_vector.h"
#include "converter/pipeline/converter_state.h"
#include "converter/pipeline/file_pipeline.h"
#include "converter/pipeline/option_parser.h"
#include "converter/pipeline/raw_processor.h"
#include "shared/file_helpers.h"
#include "shared/text_helpers.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace zentavo::converter {

namespace {

// All converter state is process-wide: one call at a time.
std::recursive_mutex converterMutex;

int rawImageCount = 0;

char emptyEntry[] = "";

// The raw path up to its file name's last dot, followed by ".xmp"; empty
// when the name has no dot or the raw file does not exist.
void setSidecarPath(const char* rawPath) {
    xmpFile[0] = '\0';
    // Looking for the dot only after the last slash keeps a dot in a folder name from counting as
    // the extension.
    const char* slash = std::strrchr(rawPath, '/');
    const char* name = slash ? slash + 1 : rawPath;
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return;
    // For "/a/b.c.raf" the stem is "/a/b.c", 6 characters, and the sidecar "/a/b.c.xmp" must come
    // out 10 long.
    const int stemLength = int(dot - rawPath);
    sprintf_s(xmpFile, sizeof xmpFile, "%.*s.xmp", stemLength, rawPath);
    if (std::strlen(xmpFile) != size_t(stemLength) + 4 || !pathExists(rawPath))
        xmpFile[0] = '\0'; // too long for its buffer, or no raw file
}

int runFiles(int argc, char** argv) {
    // The array needs argc + 1 writable slots.
    argv[argc] = emptyEntry;
    CallOptions call;
    int firstFile = 0;
    if (parseOptions(argc, argv, call, firstFile) != 0)
        return 1;
    if (firstFile >= argc) {
        std::fprintf(stderr, "No files to process.\n");
        return 1;
    }
    int status = 0;
    for (int arg = firstFile; arg < argc; ++arg) {
        FilePipeline file(argv[arg], call);
        status = file.run();
        rawImageCount = file.rawImageCount();
    }
    return status;
}

} // namespace

std::unique_lock<std::recursive_mutex> lockConverter() {
    return std::unique_lock<std::recursive_mutex>(converterMutex);
}

int main_new(int argumentCount, char** argumentVector) {
    // zentavoConverter() and zentavoConverterIdentify() already hold this mutex when they get
    // here, so it has to be recursive.
    std::lock_guard lock(converterMutex);
    return runFiles(argumentCount, argumentVector);
}

int zentavoConverter(char* optionText, const char* rawPath, const char* outputFolder,
                     char neutralLook, char outputDNG, char highXTrans, int bayerQuality) {
    std::lock_guard lock(converterMutex);
    // Options not reset here, such as bright or highlight, keep the previous call's value unless
    // the option string sets them.
    options.half_size = 0;
    options.four_color_rgb = 0;
    options.use_auto_wb = 0;
    options.use_camera_wb = 0;
    options.no_auto_bright = 0;
    options.output_color = 1;
    options.gamm[0] = 0.45;
    options.gamm[1] = 4.5;
    xmpFile[0] = '\0';

    setSidecarPath(rawPath);
    if (outputFolder[0]) {
        char name[512];
        retrieveFilename(rawPath, name);
        sprintf_s(zentavo_outputPath, sizeof zentavo_outputPath, "%s%s", outputFolder, name);
    }
    zentavo_neutralLook = neutralLook != 0;
    zentavo_outputDNG = outputDNG != 0;
    zentavo_HighXTrans = highXTrans != 0;
    zentavo_BayerQuality = bayerQuality;

    ArgumentVector vector = buildArgumentVector(optionText, rawPath);
    return main_new(vector.count, vector.entries.data()) == 0 ? 1 : 0;
}

int zentavoConverterIdentify(const char* rawPath) {
    std::lock_guard lock(converterMutex);
    // Cleared first so that a call that ends before any file is run reports 0, not the previous
    // file's count.
    rawImageCount = 0;
    char program[] = "zentavo";
    char thumbnail[] = "-e";
    // A writable copy with its terminating null, since the argument vector takes non-const
    // pointers.
    std::vector<char> path(rawPath, rawPath + std::strlen(rawPath) + 1);
    char* argv[] = {program, thumbnail, path.data(), nullptr};
    main_new(3, argv);
    return rawImageCount;
}

void zentavoConverterGetCamera(char* make, char* model) {
    std::lock_guard lock(converterMutex);
    const libraw_iparams_t& names = rawProcessor().identification().idata;
    sprintf_s(make, 64, "%s", names.make);
    sprintf_s(model, 64, "%s", names.model);
}

const libraw_data_t& lastIdentification() {
    return rawProcessor().identification();
}
const char* lastStoredMake() {
    return rawProcessor().storedMake();
}
const char* lastStoredModel() {
    return rawProcessor().storedModel();
}
int lastRawImageCount() {
    return rawImageCount;
}

} // namespace zentavo::converter
