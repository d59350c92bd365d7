#include "format/cache.h"

#include "format/bulk_files.h"
#include "format/cache_claims.h"
#include "format/conversion.h"
#include "format/ini_file.h"
#include "format/plugin_state.h"
#include "format/progress.h"
#include "format/settings.h"
#include "metadata/plugin_sidecars.h"
#include "metadata/xmp_sidecar.h"
#include "shared/file_helpers.h"
#include "shared/host_folders.h"
#include "shared/host_identity.h"
#include "shared/text_helpers.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace zentavo {

std::vector<std::string> DeleteFileOnExit;

namespace {

std::set<std::string> convertedThisSession;
// The conversion in the cache that shares each raw file's sidecar, by raw file.
std::map<std::string, std::string> sharedSidecars;

// What the opens of the running batch left to sweep.
struct PostponedSweep {
    bool due = false;
    bool dng = false;
    bool tiff = false;
} postponedSweep;

bool convertedThisSessionHolds(const char* path) {
    return convertedThisSession.count(path) > 0;
}

std::string folderOf(const char* path) {
    const std::string text = path;
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

} // namespace

void noteConvertedFile(const char* path) {
    if (path && path[0])
        convertedThisSession.insert(path);
}

void queueDeletionOnExit(const char* path) {
    if (!convertedThisSessionHolds(path))
        return;
    if (std::find(DeleteFileOnExit.begin(), DeleteFileOnExit.end(), path) == DeleteFileOnExit.end())
        DeleteFileOnExit.emplace_back(path);
}

void shareSidecarWithConversion(const char* rawPath, const char* convertedPath) {
    if (!liesInCacheFolder(convertedPath))
        return;
    copySidecarInto(rawPath, folderOf(convertedPath), true);
    sharedSidecars[rawPath] = convertedPath;
}

void returnSharedSidecar(const char* rawPath, bool keepCopy) {
    const auto shared = sharedSidecars.find(rawPath);
    if (shared == sharedSidecars.end())
        return;
    returnSidecar(rawPath, folderOf(shared->second.c_str()), keepCopy);
    if (!keepCopy)
        sharedSidecars.erase(shared);
}

namespace {

// A converted file written beside the raw file that is not to be kept. The
// path is checked against what the session converted: after a failed
// conversion it may still name the raw file itself.
void dropBesideRaw(int32_t policy, const char* convertedPath) {
    if (!convertedThisSessionHolds(convertedPath))
        return;
    if (policy == 1) {
        queueDeletionOnExit(convertedPath);
    } else if (!DeleteFile(convertedPath) && bulkMode == 0) {
        queueDeletionOnExit(convertedPath);
    }
}

// Whether the policy lets a conversion in the cache go right after its open;
// otherwise this session holds it until it ends.
bool policyLetsGoAfterOpen(const std::string& convertedPath) {
    if (isEndedWithString(convertedPath, ".dng"))
        return setting[kSettingDngCachePolicy] == 0;
    if (isEndedWithString(convertedPath, ".tiff"))
        return setting[kSettingTiffCachePolicy] == 0;
    return true;
}

void sweepCache(bool dng, bool tiff) {
    if (bulkMode == 0) {
        deleteCachedFiles(dng, tiff, true);
        return;
    }
    postponedSweep.due = true;
    postponedSweep.dng |= dng;
    postponedSweep.tiff |= tiff;
}

} // namespace

void cleanUpAfterOpen(int usedConverter, const char* rawPath, const char* convertedPath) {
    // Camera Raw's settings go back to the raw file before any of the
    // conversion's files may go.
    returnSharedSidecar(rawPath, false);
    if (!liesInCacheFolder(convertedPath) || policyLetsGoAfterOpen(convertedPath))
        releaseCacheClaim(rawPath);
    if (usedConverter > 0) {
        const int32_t dngPolicy = setting[kSettingDngCachePolicy];
        const int32_t tiffPolicy = setting[kSettingTiffCachePolicy];
        if (usedConverter == 1 && saveToTemp == 0 && dngPolicy <= 1 &&
            setting[kSettingDngSaveBesideRaw] != 0) {
            dropBesideRaw(dngPolicy, convertedPath);
        } else if (usedConverter == 2 && saveToTemp == 0 && tiffPolicy <= 1 &&
                   setting[kSettingTiffSaveBesideRaw] != 0) {
            dropBesideRaw(tiffPolicy, convertedPath);
        } else if (saveToTemp == 1 || (usedConverter == 1 && dngPolicy != 2) ||
                   usedConverter == 3 || (usedConverter == 2 && tiffPolicy != 2)) {
            sweepCache(dngPolicy == 0, tiffPolicy == 0);
        }
    }
    if (bulkMode != 0)
        return;
    closeProgressWindow();
    if (isElements && param[kParamSmartObject] != 0) {
        if (usedConverter == 1)
            copyXMPFileToTemp(rawPath, false);
        else if (usedConverter == 0)
            copyXMPFileToTemp(convertedPath, false);
    }
}

void sweepCacheAfterBatch() {
    const PostponedSweep sweep = postponedSweep;
    postponedSweep = {};
    if (sweep.due)
        deleteCachedFiles(sweep.dng, sweep.tiff, true);
}

void cleanUpEndOfSession() {
    writeIniFile();
    releaseAllCacheClaims();
    deleteCachedFiles(true, true, true);
    char temp[kFilePathSize];
    GetTempPath(sizeof temp, temp);
    // The main dialog's thumbnail, in whichever form the camera stored it.
    for (const char* name : {"preview.thumb.jpg", "preview.thumb.ppm"})
        DeleteFile((std::string(temp) + name).c_str());
    for (const std::string& path : DeleteFileOnExit)
        DeleteFile(path.c_str());
    DeleteFileOnExit.clear();
}

} // namespace zentavo
