#include "format/conversion.h"

#include "converter/common/conversion_stop.h"
#include "converter/pipeline/converter.h"
#include "format/cache_claims.h"
#include "format/conversion_notice.h"
#include "format/dng_converter.h"
#include "format/earlier_conversion.h"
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
#include "shared/pending_file.h"
#include "shared/text_helpers.h"

#include <cstring>
#include <string>
#include <sys/statvfs.h>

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

void pointRecordAt(FormatRecord* record, const char* path) {
    if (record && record->fileRef)
        FSPathMakeRef(reinterpret_cast<const uint8_t*>(path), record->fileRef, nullptr);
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

// One call of doConverter: the raw file, the output folder of the route
// being tried, and why the routes tried so far wrote nothing.
struct Attempt {
    const char* rawPath;
    char name[kFilePathSize] = {};
    char folder[kFilePathSize] = {};
    ConversionProblem problem = ConversionProblem::Unreadable;
    std::string problemFolder;
    bool explained = false;
};

void explain(Attempt& attempt, ConversionProblem problem, const std::string& folder) {
    if (attempt.explained)
        return; // the route asked for tells the user most
    attempt.problem = problem;
    attempt.problemFolder = folder;
    attempt.explained = true;
}

// Whether the route may write into the attempt's folder: there is one, and
// every name of the raw file's conversions fits a path buffer there (a cut
// name could be another file's).
bool folderUsable(Attempt& attempt) {
    if (!attempt.folder[0]) {
        char cache[kFilePathSize];
        getCacheFolder(cache);
        explain(attempt, ConversionProblem::FolderReadOnly, cache);
        return false;
    }
    if (std::strlen(attempt.folder) + std::strlen(attempt.name) + std::strlen(".thumb.jpg") >=
        size_t(kFilePathSize)) {
        explain(attempt, ConversionProblem::PathTooLong, attempt.folder);
        return false;
    }
    // A host killed while it wrote this raw file's conversion left its draft.
    removeAbandonedDrafts(attempt.folder, std::string(attempt.name) + ".");
    return true;
}

// The bytes a route's output takes at least: the 16-bit RGB picture, or the
// embedded preview.
uint64_t outputSize(int route) {
    const libraw_data_t& data = converter::lastIdentification();
    if (route == kRouteJpeg)
        return data.thumbnail.tlength;
    return uint64_t(data.sizes.width) * data.sizes.height * 6;
}

// A route wrote nothing: a full disk is the likely cause when less space is
// free than its output needs; otherwise the picture could not be read.
void explainFailure(Attempt& attempt, int route) {
    struct statvfs disk {};
    if (::statvfs(attempt.folder, &disk) == 0 &&
        uint64_t(disk.f_bavail) * disk.f_frsize < outputSize(route))
        explain(attempt, ConversionProblem::DiskFull, attempt.folder);
    else
        explain(attempt, ConversionProblem::Unreadable, {});
}

// `resultPath` = the attempt's folder, its name and `ending`.
void resultName(const Attempt& attempt, const char* ending, char* resultPath) {
    sprintf_s(resultPath, kFilePathSize, "%s%s%s", attempt.folder, attempt.name, ending);
}

bool exists(const Attempt& attempt, const char* ending) {
    char path[kFilePathSize];
    resultName(attempt, ending, path);
    return pathExists(path);
}

// The DNG Converter into its output folder; true when its DNG is there.
bool runDngRoute(Attempt& attempt, char* resultPath) {
    if (converter::conversionsCancelled())
        return false; // the host is quitting
    showConverting(attempt.rawPath, kRouteDngConverter);
    saveToTemp = getOutputFolder(attempt.folder, attempt.rawPath, kRouteDngConverter);
    if (!folderUsable(attempt))
        return false;
    if (!runDngConverter(attempt.rawPath, attempt.folder) || !exists(attempt, ".dng")) {
        explainFailure(attempt, kRouteDngConverter);
        return false;
    }
    resultName(attempt, ".dng", resultPath);
    SetFileAttributes(resultPath);
    return true;
}

// The file the Zentavo Converter writes by route 2 (the picture) or 3 (the
// embedded preview).
const char* outputEnding(int route) {
    if (route == kRouteJpeg)
        return ".thumb.jpg";
    return outputDNG ? ".dng" : ".tiff";
}

// The Zentavo Converter by route 2 or 3; true when its output is there.
bool runConverterRoute(Attempt& attempt, int route) {
    showConverting(attempt.rawPath, route);
    saveToTemp = getOutputFolder(attempt.folder, attempt.rawPath, kRouteZentavo);
    if (!folderUsable(attempt))
        return false;
    if (runZentavoConverter(route, attempt.rawPath, attempt.folder) &&
        exists(attempt, outputEnding(route)))
        return true;
    explainFailure(attempt, route);
    return false;
}

// Reuses a conversion made earlier; false when there is none to reuse.
bool reuseEarlierConversion(FormatRecord* record, int32_t* converter, const char* rawPath,
                            char* resultPath) {
    if (param[kParamReuseConverted] == 0 || *converter == kRouteJpeg)
        return false;
    char lowered[kFilePathSize];
    sprintf_s(lowered, sizeof lowered, "%s", rawPath);
    toLowerCase(lowered);
    // A raw DNG would find itself; the Zentavo Converter is asked to convert it.
    if (*converter == kRouteZentavo && std::strstr(lowered, ".dng"))
        return false;
    const std::string earlier = earlierConvertedFile(rawPath);
    if (earlier.empty())
        return false;
    *converter = kRouteCameraRaw;
    sprintf_s(resultPath, kFilePathSize, "%s", earlier.c_str());
    pointRecordAt(record, resultPath);
    if (record)
        record->dataFork = 0;
    return true;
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
    // The cache folder's numbered subfolder when another raw file of the
    // same name holds the name; empty when the cache cannot be written.
    sprintf_s(folder, kFilePathSize, "%s", claimCacheFolder(rawPath).c_str());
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
    if (reuseEarlierConversion(record, converter, rawPath, resultPath))
        return;

    Attempt attempt;
    attempt.rawPath = rawPath;
    retrieveFilenameNoExt(rawPath, attempt.name);
    // The raw file's own sidecar, with the camera and lens of this file; a
    // file that is no raw file gets none.
    const bool isRaw = identifyRawFileOnce(rawPath) > 0;
    sprintf_s(resultPath, kFilePathSize, "%s", rawPath);
    char rawFolder[kFilePathSize];
    sprintf_s(rawFolder, sizeof rawFolder, "%s", rawPath);
    retrieveFolder(rawFolder, nullptr);
    // A host killed while it wrote this raw file's sidecar left its draft.
    removeAbandonedDrafts(rawFolder, std::string(attempt.name) + ".");
    if (isRaw)
        writeXMP(resultPath);

    const int32_t asked = *converter;
    bool success = false;
    if (asked == kRouteDngConverter && dngConverterInstalled())
        success = runDngRoute(attempt, resultPath);
    if (asked == kRouteZentavo || (asked != kRouteJpeg && !success)) {
        success = runConverterRoute(attempt, kRouteZentavo);
        if (success)
            *converter = kRouteZentavo;
        else if (asked == kRouteZentavo && dngConverterInstalled() &&
                 runDngRoute(attempt, resultPath)) {
            success = true;
            *converter = kRouteDngConverter;
        }
    }
    if (!success || asked == kRouteJpeg) {
        if (!runConverterRoute(attempt, kRouteJpeg)) {
            noteConversionFailure(rawPath, attempt.problem, attempt.problemFolder);
            *result = kPluginCannotOpen;
            return;
        }
        if (asked != kRouteJpeg)
            noteConversionProblem(rawPath, attempt.problem, attempt.problemFolder, true);
        *converter = kRouteJpeg;
    }

    const bool converterOutput = *converter == kRouteZentavo || *converter == kRouteJpeg;
    resultName(attempt, converterOutput ? outputEnding(*converter) : ".dng", resultPath);
    if (record)
        record->dataFork = 0;
    if (pathExists(resultPath)) {
        pointRecordAt(record, resultPath);
        return;
    }
    noteConversionFailure(rawPath, ConversionProblem::Unreadable, {});
    *result = kPluginCannotOpen;
}

} // namespace zentavo
