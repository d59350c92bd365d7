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

#include <filesystem>

namespace fs = std::filesystem;

namespace zentavo {

std::vector<std::string> DeleteFileOnExit;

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

// A converted file written beside the raw file that is not to be kept.
void dropBesideRaw(int32_t policy, const char* convertedPath) {
    if (policy == 1) {
        DeleteFileOnExit.emplace_back(convertedPath);
    } else if (!DeleteFile(convertedPath) && bulkMode == 0) {
        DeleteFileOnExit.emplace_back(convertedPath);
    }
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
            deleteCachedFiles(dngPolicy == 0, tiffPolicy == 0, true);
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
