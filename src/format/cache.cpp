#include "format/cache.h"

#include "format/bulk_files.h"
#include "format/conversion.h"
#include "format/ini_file.h"
#include "format/plugin_state.h"
#include "format/progress.h"
#include "format/settings.h"
#include "metadata/plugin_sidecars.h"
#include "shared/file_helpers.h"
#include "shared/host_folders.h"
#include "shared/host_identity.h"
#include "shared/text_helpers.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace zentavo {

std::vector<std::string> DeleteFileOnExit;

namespace {

std::set<std::string> convertedThisSession;

// What the opens of the running batch left to sweep.
struct PostponedSweep {
    bool due = false;
    bool dng = false;
    bool tiff = false;
} postponedSweep;

bool convertedThisSessionHolds(const char* path) {
    return convertedThisSession.count(path) > 0;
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

bool liesInCacheFolder(const char* path) {
    char folder[kFilePathSize];
    getCacheFolder(folder);
    const char* slash = std::strrchr(path, '/');
    const size_t length = std::strlen(folder);
    return folder[0] && slash && size_t(slash - path + 1) == length &&
           std::strncmp(path, folder, length) == 0;
}

void deleteCachedFiles(bool dng, bool tiff, bool thumbs) {
    if (!dng && !tiff)
        return;
    char folder[kFilePathSize];
    getCacheFolder(folder);
    std::error_code error;
    if (!folder[0] || !fs::is_directory(folder, error))
        return;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_directory(error))
            continue;
        const std::string name = entry.path().filename().string();
        if ((dng && isEndedWithString(name, ".dng")) || (tiff && isEndedWithString(name, ".tiff")))
            DeleteFile(entry.path().c_str());
        if (thumbs && isEndedWithString(name, ".thumb.jpg")) {
            DeleteFile(entry.path().c_str());
            // Camera Raw's settings for the preview are of no use once it is gone.
            fs::path sidecar = entry.path();
            DeleteFile(sidecar.replace_extension(".xmp").c_str());
        }
    }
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
    if (usedConverter == 1 || (usedConverter == 2 && outputDNG == 1))
        moveXMPFile(rawPath);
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
    deleteCachedFiles(true, true, true);
    char temp[kFilePathSize];
    GetTempPath(sizeof temp, temp);
    char preview[kFilePathSize];
    sprintf_s(preview, sizeof preview, "%spreview.thumb.jpg", temp);
    DeleteFile(preview);
    for (const std::string& path : DeleteFileOnExit)
        DeleteFile(path.c_str());
    DeleteFileOnExit.clear();
}

} // namespace zentavo
