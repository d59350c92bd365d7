#include "format/conversion.h"

#include "converter/common/conversion_stop.h"
#include "converter/pipeline/converter.h"
#include "format/dng_converter.h"
#include "format/messages.h"
#include "format/plugin_state.h"
#include "format/progress.h"
#include "format/raw_identity.h"
#include "format/settings.h"
#include "metadata/plugin_sidecars.h"
#include "os/file_refs.h"
#include "shared/file_helpers.h"
#include "shared/host_folders.h"
#include "shared/host_identity.h"
#include "shared/text_helpers.h"

#include <cstring>
#include <string>

namespace zentavo {

uint8_t outputDNG = 1;
int32_t saveToTemp = 0;

namespace {

constexpr int32_t kOptionBufferSize = 1024;

enum Route : int32_t {
    kRouteCameraRaw = 0,
    kRouteDngConverter = 1,
    kRouteZentavo = 2,
    kRouteJpeg = 3
};

bool hostOpensTiff() {
    return !((isPhotoshop && hostVersion < 10) || (isElements && hostVersion < 6));
}

void pointRecordAt(FormatRecord* record, const char* path) {
    if (record && record->fileRef)
        FSPathMakeRef(reinterpret_cast<const uint8_t*>(path), record->fileRef, nullptr);
}

// The first file converted earlier that is still there; empty when none.
std::string earlierConvertedFile(const char* rawPath, const char* name) {
    char rawFolder[kFilePathSize];
    std::strncpy(rawFolder, rawPath, sizeof rawFolder - 1);
    rawFolder[sizeof rawFolder - 1] = 0;
    retrieveFolder(rawFolder, nullptr);
    char cacheFolder[kFilePathSize];
    getCacheFolder(cacheFolder);
    const struct {
        const char* pattern;
        const char* folder;
    } candidates[] = {
        {"%s%s.dng", rawFolder},   {"%sdng/%s.dng", rawFolder},   {"%s%s.tiff", rawFolder},
        {"%s%s.tif", rawFolder},   {"%stiff/%s.tiff", rawFolder}, {"%stiff/%s.dng", rawFolder},
        {"%s%s.dng", cacheFolder}, {"%s%s.tiff", cacheFolder},
    };
    for (const auto& candidate : candidates) {
        char path[kFilePathSize];
        sprintf_s(path, sizeof path, candidate.pattern, candidate.folder, name);
        if (pathExists(path))
            return path;
    }
    return {};
}

void showConverting(const char* rawPath, int32_t route) {
    char fileName[kFilePathSize];
    retrieveFilename(rawPath, fileName);
    doProgress(message(kMsgConverting), fileName, converterAbbreviation(route));
}

bool runZentavoConverter(int route, const char* rawPath, const char* folder) {
    char options[kOptionBufferSize];
    doCommandString(route, options, nullptr);
    if (route == kRouteJpeg)
        return converter::zentavoConverter(options, rawPath, folder, 0, 0, 0, 0) != 0;
    return converter::zentavoConverter(options, rawPath, folder, char(setting[kSettingNeutralLook]),
                                       char(outputDNG), char(setting[kSettingXTransHighQuality]),
                                       setting[kSettingBayerQuality]) != 0;
}

// The DNG Converter into its output folder; true when its DNG is there.
bool runDngRoute(const char* rawPath, const char* name, char* folder, char* resultPath) {
    if (converter::conversionsCancelled())
        return false; // the host is quitting
    showConverting(rawPath, kRouteDngConverter);
    saveToTemp = getOutputFolder(folder, rawPath, kRouteDngConverter);
    if (!runDngConverter(rawPath, folder))
        return false;
    sprintf_s(resultPath, kFilePathSize, "%s%s.dng", folder, name);
    const bool written = pathExists(resultPath);
    SetFileAttributes(resultPath);
    return written;
}

} // namespace

bool dngConverterInstalled() {
    return dngConverterPath[0] != 0;
}

void getCacheFolder(char* folder) {
    char temp[kFilePathSize];
    GetTempPath(sizeof temp, temp);
    if (std::strlen(temp) + std::strlen("Zentavo/") >= size_t(kFilePathSize)) {
        folder[0] = 0;
        return;
    }
    sprintf_s(folder, kFilePathSize, "%sZentavo/", temp);
}

int getOutputFolder(char* folder, const char* rawPath, int route) {
    const bool besideRaw = (route == kRouteDngConverter && setting[kSettingDngCachePolicy] == 2) ||
                           (route == kRouteZentavo && setting[kSettingTiffCachePolicy] == 2) ||
                           (route == kRouteDngConverter && setting[kSettingDngCachePolicy] <= 1 &&
                            setting[kSettingDngSaveBesideRaw] != 0) ||
                           (route == kRouteZentavo && setting[kSettingTiffCachePolicy] <= 1 &&
                            setting[kSettingTiffSaveBesideRaw] != 0);
    if (besideRaw) {
        char path[kFilePathSize];
        std::strncpy(path, rawPath, sizeof path - 1);
        path[sizeof path - 1] = 0;
        retrieveFolder(path, folder);
        if (route == kRouteDngConverter && setting[kSettingDngCachePolicy] == 2 &&
            setting[kSettingDngLocation] == 1)
            std::strncat(folder, "dng/", kFilePathSize - std::strlen(folder) - 1);
        if (route == kRouteZentavo && setting[kSettingTiffCachePolicy] == 2 &&
            setting[kSettingTiffLocation] == 1)
            std::strncat(folder, "tiff/", kFilePathSize - std::strlen(folder) - 1);
        if (!pathExists(folder))
            _mkdir(folder);
        if (isFolderWriteable(folder))
            return 0;
    }
    getCacheFolder(folder);
    if (!pathExists(folder))
        _mkdir(folder);
    return 1;
}

void doCommandString(int route, char* buffer, std::vector<std::string>* arguments) {
    if (route == kRouteDngConverter) {
        if (arguments)
            appendDngConverterOptions(*arguments);
        return;
    }
    if (route != kRouteZentavo && route != kRouteJpeg)
        return;
    std::string words = "dcraw.exe ";
    if (setting[kSettingOptionFour])
        words += "-4 ";
    if (setting[kSettingOptionF])
        words += "-f ";
    if (setting[kSettingWhiteBalance] == 1)
        words += "-a ";
    else if (setting[kSettingWhiteBalance] == 0)
        words += "-w ";
    static const char* const colourSpaces[] = {"-o 1 ", "-o 2 ", "-o 3 ",
                                               "-o 4 ", "-o 5 ", "-o 0 "};
    words += colourSpaces[checkedIndex(setting[kSettingColourSpace], 6, 0)];
    words += route == kRouteZentavo ? "-6 -T " : "-e ";
    sprintf_s(buffer, kOptionBufferSize, "%s", words.c_str());
}

void doConverter(FormatRecord* record, int32_t* converter, const char* rawPath, char* resultPath,
                 int16_t* result) {
    outputDNG = 1;
    if (setting[kSettingOutputFormat] != 0 && hostOpensTiff())
        outputDNG = 0;

    char name[kFilePathSize];
    retrieveFilenameNoExt(rawPath, name);

    if (param[kParamReuseConverted] != 0 && *converter != kRouteJpeg) {
        char lowered[kFilePathSize];
        sprintf_s(lowered, sizeof lowered, "%s", rawPath);
        toLowerCase(lowered);
        const bool rawIsDng = std::strstr(lowered, ".dng") != nullptr;
        if (!(*converter == kRouteZentavo && rawIsDng)) {
            const std::string earlier = earlierConvertedFile(rawPath, name);
            if (!earlier.empty()) {
                *converter = kRouteCameraRaw;
                sprintf_s(resultPath, kFilePathSize, "%s", earlier.c_str());
                pointRecordAt(record, resultPath);
                if (record)
                    record->dataFork = 0;
                return;
            }
        }
    }

    // The raw file's own sidecar, with the camera and lens of this file.
    identifyRawFileOnce(rawPath);
    sprintf_s(resultPath, kFilePathSize, "%s", rawPath);
    writeXMP(resultPath);

    char folder[kFilePathSize] = {};
    bool success = false;
    if (*converter == kRouteDngConverter && dngConverterInstalled())
        success = runDngRoute(rawPath, name, folder, resultPath);
    if (*converter == kRouteZentavo || (*converter != kRouteJpeg && !success)) {
        showConverting(rawPath, kRouteZentavo);
        saveToTemp = getOutputFolder(folder, rawPath, kRouteZentavo);
        if (runZentavoConverter(kRouteZentavo, rawPath, folder)) {
            char tiffPath[kFilePathSize], dngPath[kFilePathSize];
            sprintf_s(tiffPath, sizeof tiffPath, "%s%s.tiff", folder, name);
            sprintf_s(dngPath, sizeof dngPath, "%s%s.dng", folder, name);
            if (pathExists(tiffPath) || pathExists(dngPath)) {
                success = true;
                *converter = kRouteZentavo;
            }
        }
        if (!success && *converter == kRouteZentavo && dngConverterInstalled() &&
            runDngRoute(rawPath, name, folder, resultPath)) {
            success = true;
            *converter = kRouteDngConverter;
        }
    }
    if (!success || *converter == kRouteJpeg) {
        showConverting(rawPath, kRouteJpeg);
        saveToTemp = getOutputFolder(folder, rawPath, kRouteZentavo);
        char jpegPath[kFilePathSize];
        sprintf_s(jpegPath, sizeof jpegPath, "%s%s.thumb.jpg", folder, name);
        if (!runZentavoConverter(kRouteJpeg, rawPath, folder) || !pathExists(jpegPath)) {
            *result = kPluginCannotOpen;
            return;
        }
        *converter = kRouteJpeg;
    }

    if (*converter == kRouteJpeg)
        sprintf_s(resultPath, kFilePathSize, "%s%s.thumb.jpg", folder, name);
    else if (*converter == kRouteZentavo && !outputDNG)
        sprintf_s(resultPath, kFilePathSize, "%s%s.tiff", folder, name);
    else
        sprintf_s(resultPath, kFilePathSize, "%s%s.dng", folder, name);
    if (record)
        record->dataFork = 0;
    if (pathExists(resultPath)) {
        pointRecordAt(record, resultPath);
        return;
    }
    *result = kPluginCannotOpen;
}

} // namespace zentavo
