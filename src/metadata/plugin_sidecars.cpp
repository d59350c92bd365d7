/*
 * Supplies the arguments that the fuller writeXMP and copyXMPFileToTemp overloads need from
 * session state. Options, host and camera are read at the moment of the call, so the raw file must
 * be identified before writeXMP runs.
 */
#include "metadata/plugin_sidecars.h"

#include "format/settings.h"
#include "metadata/converter_lens.h"
#include "metadata/xmp_sidecar.h"
#include "shared/host_folders.h"
#include "shared/host_identity.h"

namespace zentavo {

namespace {

constexpr int32_t pathSize = 512;

// False when the folder does not fit a path buffer; nothing is copied then.
bool temporaryFolder(char (&folder)[pathSize]) {
    GetTempPath(pathSize, folder);
    return folder[0] != '\0';
}

} // namespace

SidecarOptions currentSidecarOptions() {
    return {param[kParamCameraRawEffects] != 0, param[kParamLensCorrection] != 0,
            param[kParamRemoveChromaticAberration] != 0};
}

void writeXMP(const char* path) {
    writeXMP(path, currentSidecarOptions(), {isPhotoshop, isElements, hostVersion},
             lastIdentifiedCamera());
}

void copyXMPFileToTemp(const char* path, bool intoCacheFolder) {
    char folder[pathSize];
    // Without a folder the copy is skipped, and the caller gets no sign of it.
    if (temporaryFolder(folder))
        copyXMPFileToTemp(path, intoCacheFolder, folder);
}

} // namespace zentavo
