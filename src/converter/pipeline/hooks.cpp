/*
 * Keeps the two callbacks the embedding program installs and the correction values of the current
 * file, with fallbacks when no callback is set.
 */
#include "converter/pipeline/hooks.h"

#include "shared/text_helpers.h"

#include <cstdlib>

namespace zentavo::converter {

namespace {
RawCorrectionLookup rawCorrectionLookup = nullptr;
TempFolderLookup tempFolderLookup = nullptr;
} // namespace

int zentavo_BadColorFix = -1;
int zentavo_CropMargins[4] = {-1, -1, -1, -1};
int zentavo_FourColorSensor = 0;

void setRawCorrectionLookup(RawCorrectionLookup lookup) {
    rawCorrectionLookup = lookup;
}
void setTempFolderLookup(TempFolderLookup lookup) {
    tempFolderLookup = lookup;
}

void resetRawCorrection() {
    zentavo_BadColorFix = -1;
    for (int& margin : zentavo_CropMargins)
        margin = -1;
    zentavo_FourColorSensor = 0;
}

bool getRawCorrection(const char* make, const char* model) {
    // The lookup needs at least a maker or a model. It writes straight into the shared values, so
    // whatever it left behind on a miss is cleared below.
    if (rawCorrectionLookup && (make[0] || model[0]) &&
        rawCorrectionLookup(make, model, &zentavo_BadColorFix, zentavo_CropMargins,
                            &zentavo_FourColorSensor))
        return true;
    resetRawCorrection();
    return false;
}

void getTempFolder(char* folder) {
    if (tempFolderLookup) {
        tempFolderLookup(folder);
        return;
    }
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR gives "/tmp/"; "/var/t" gives "/var/t/".
    sprintf_s(folder, 512, "%s/", tmp && tmp[0] ? tmp : "/tmp");
}

} // namespace zentavo::converter
