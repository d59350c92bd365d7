/*
 * Binds the correction list's path-taking read and write functions to one file in the preferences
 * folder, working out its path anew at each call.
 */
#include "metadata/plugin_corrections.h"

#include "converter/pipeline/hooks.h"
#include "metadata/raw_correction.h"
#include "shared/host_folders.h"
#include "shared/text_helpers.h"

namespace zentavo {

namespace {
constexpr int kPathSize = 512;
} // namespace

void getCorrectionFilePath(char* path) {
    char folder[kPathSize];
    getPluginPrefsPath(folder);
    // Nothing is put between the two parts, so the folder text has to end with its own separator.
    sprintf_s(path, kPathSize, "%s%s", folder, "ZentavoCorrection.ini");
}

bool readCorrectionFile() {
    char path[kPathSize];
    getCorrectionFilePath(path);
    return readCorrectionFile(path);
}

bool writeCorrectionFile() {
    char path[kPathSize];
    getCorrectionFilePath(path);
    return writeCorrectionFile(path);
}

void resetRawCorrection() {
    converter::resetRawCorrection();
}

void installRawCorrectionLookup() {
    converter::setRawCorrectionLookup(&getRawCorrection);
}

} // namespace zentavo
