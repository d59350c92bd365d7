#include "format/multi_file.h"

#include "format/bulk_files.h"
#include "format/cache.h"
#include "format/conversion.h"
#include "format/conversion_notice.h"
#include "format/messages.h"
#include "format/plugin_state.h"
#include "format/progress.h"
#include "format/settings.h"
#include "metadata/plugin_sidecars.h"
#include "os/file_refs.h"
#include "sdk/result_codes.h"
#include "sdk/selectors.h"
#include "shared/messages/alerts.h"
#include "shared/product.h"
#include "shared/text_helpers.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zentavo {

namespace {

constexpr int32_t kRouteNone = -1;
constexpr int32_t kRouteDngConverter = 1;
constexpr int32_t kRouteZentavo = 2;

// The raw file of each entry of bulkFile during a batch.
std::vector<std::string> bulkFileRaw;

void pointAt(FSRef* ref, const char* path) {
    FSPathMakeRef(reinterpret_cast<const uint8_t*>(path), ref, nullptr);
}

std::string pathOf(const FSRef* ref) {
    char path[kFilePathSize];
    if (FSRefMakePath(ref, reinterpret_cast<uint8_t*>(path), sizeof path) != 0)
        return {};
    return path;
}

void copyPath(char* target, const std::string& path) {
    sprintf_s(target, kFilePathSize, "%s", path.c_str());
}

// The route by which a file of the batch is converted; kRouteNone when
// Camera Raw is to read it as it is.
int32_t routeFor(const BulkSupport& entry) {
    const int32_t chosen = param[kParamConverter];
    if (chosen == 0)
        return entry.filterResult != 0 ? kRouteDngConverter : kRouteNone;
    return chosen > 0 ? chosen : kRouteNone;
}

// A converted file beside its raw file that is not to be kept.
bool dropAtEndOfSession(int32_t route) {
    if (saveToTemp != 0)
        return false;
    if (route == kRouteDngConverter)
        return setting[kSettingDngCachePolicy] <= 1 && setting[kSettingDngSaveBesideRaw] != 0;
    if (route == kRouteZentavo)
        return setting[kSettingTiffCachePolicy] <= 1 && setting[kSettingTiffSaveBesideRaw] != 0;
    return false;
}

// Converts file k of the batch; `path` and `entry` are its new entries.
void convertBatchFile(FSRef* ref, std::string& path, BulkSupport& entry, std::string& errors) {
    const int32_t route = routeFor(entry);
    if (route == kRouteNone)
        return;
    copyPath(filePath, path);
    showFileProgress(message(kMsgConverting), filePath, converterAbbreviation(route));
    int32_t converter = route;
    int16_t result = 0;
    doConverter(nullptr, &converter, filePath, filePathProcessed, &result);
    if (result != 0) {
        if (entry.filterResult != 0) {
            // Camera Raw gets the raw file all the same; the user learns why it fails.
            errors += filePath;
            errors += '\n';
        } else {
            entry.saveToTemp = 0;
            entry.usedConverter = 0;
        }
        return;
    }
    path = filePathProcessed;
    pointAt(ref, filePathProcessed);
    entry.saveToTemp = saveToTemp;
    entry.usedConverter = converter;
    if (converter > 0)
        noteConvertedFile(filePathProcessed);
    if (dropAtEndOfSession(converter))
        queueDeletionOnExit(filePathProcessed);
    // Camera Raw keeps its settings for a file in the cache folder beside it:
    // it starts from the raw file's own, and they go back after its read.
    shareSidecarWithConversion(filePath, filePathProcessed);
}

// What Camera Raw saved in its multi-file dialog reaches entry i's raw file
// now. A file to be read keeps the copy beside its conversion for its read;
// a file left out is done with, and its conversion may go.
void settleSidecar(size_t i, bool open) {
    if (i >= bulkFile.size() || i >= bulkFileSupport.size() || i >= bulkFileRaw.size())
        return;
    returnSharedSidecar(bulkFileRaw[i].c_str(), open);
    if (!open)
        releaseCacheClaim(bulkFileRaw[i]);
}

void endBatch() {
    bulkFileRaw.clear();
    bulkFile.clear();
    bulkFileSupport.clear();
    bulkFileOriginal.clear();
    bulkMode = 0;
    numBulkFiles = 0;
    totalBulkFiles = 0;
    closeProgressWindow();
    sweepCacheAfterBatch();
}

} // namespace

void enterMultiFileMode(const FormatRecord* record) {
    bulkMode = 1;
    numBulkFiles = record ? std::max(record->fileCount, 0) : 0;
    totalBulkFiles = numBulkFiles;
}

void convertBatch(FormatRecord* record) {
    usedRawConverterStatic = param[kParamConverter];
    if (!record || !record->fileRef) {
        // Entries of earlier filter calls must not stand in for the batch's files.
        bulkFileOriginal.clear();
        bulkFileRaw.clear();
        bulkFile.clear();
        bulkFileSupport.clear();
        return;
    }
    const int32_t count = std::max(record->fileCount, 0);
    bulkFileOriginal.clear();
    for (int32_t k = 0; k < count; ++k)
        bulkFileOriginal.push_back(pathOf(&record->fileRef[k]));

    std::vector<std::string> files;
    std::vector<BulkSupport> support;
    std::string errors;
    for (int32_t k = 0; k < count; ++k) {
        currentBulkFile = k;
        const std::string& raw = bulkFileOriginal[size_t(k)];
        // A path too long for the plug-in's buffers comes back empty.
        if (raw.empty() && !fullPathOf(&record->fileRef[k]).empty())
            noteConversionProblem(fullPathOf(&record->fileRef[k]), ConversionProblem::PathTooLong,
                                  {}, false);
        const auto found =
            raw.empty() ? bulkFile.end() : std::find(bulkFile.begin(), bulkFile.end(), raw);
        const auto at = size_t(found - bulkFile.begin());
        // Later calls find a file's entries by its position in the host's
        // list, so every file gets one. A file no filter call recorded keeps
        // its place with an entry that says Camera Raw reads it: it is opened
        // unconverted.
        files.push_back(raw);
        const bool filtered = found != bulkFile.end() && at < bulkFileSupport.size();
        support.push_back(filtered ? bulkFileSupport[at] : BulkSupport{});
        if (filtered)
            convertBatchFile(&record->fileRef[k], files.back(), support.back(), errors);
        setProgressBar(100, true);
    }
    bulkFileRaw = bulkFileOriginal;
    bulkFile = std::move(files);
    bulkFileSupport = std::move(support);
    if (!errors.empty())
        Info2(getProductName(), message(kMsgUnableToConvert), errors.c_str());
    tellUser(takeConversionNotices());
}

void repointReadCall(FormatRecord* record) {
    usedRawConverterStatic = param[kParamConverter];
    const int32_t i = totalBulkFiles - numBulkFiles;
    const bool listed = i >= 0 && size_t(i) < bulkFile.size() && size_t(i) < bulkFileSupport.size();
    const bool used =
        listed && (param[kParamConverter] > 0 ||
                   (param[kParamConverter] == 0 && bulkFileSupport[size_t(i)].filterResult != 0));
    if (!used) {
        // Nothing was converted for this read; a route left standing would
        // make the clean-up act on whatever file was converted last.
        if (!listed)
            usedRawConverterStatic = 0;
        char path[kFilePathSize];
        recordPath(record, path);
        showFileProgress(message(kMsgOpening), path, nullptr);
        return;
    }
    const BulkSupport& entry = bulkFileSupport[size_t(i)];
    copyPath(filePathProcessed, bulkFile[size_t(i)]);
    // The clean-up after the open and the converted file's sidecar concern
    // this file's raw file, not the one converted last.
    if (size_t(i) < bulkFileRaw.size())
        copyPath(filePath, bulkFileRaw[size_t(i)]);
    if (record && record->fileRef)
        pointAt(record->fileRef, filePathProcessed);
    saveToTemp = entry.saveToTemp;
    usedRawConverterStatic = entry.usedConverter;
    showFileProgress(message(kMsgOpening), filePathProcessed, nullptr);
}

void keepFilesToOpen(const FormatRecord* record) {
    numBulkFiles = 0;
    const int32_t count = record ? record->fileCount : 0;
    for (int32_t k = count - 1; k >= 0; --k) {
        const bool open = record->openFlags && record->openFlags[k] != 0;
        settleSidecar(size_t(k), open);
        if (open) {
            ++numBulkFiles;
        } else if (size_t(k) < bulkFile.size() && size_t(k) < bulkFileSupport.size()) {
            bulkFile.erase(bulkFile.begin() + k);
            bulkFileSupport.erase(bulkFileSupport.begin() + k);
            if (size_t(k) < bulkFileRaw.size())
                bulkFileRaw.erase(bulkFileRaw.begin() + k);
        }
    }
    totalBulkFiles = numBulkFiles;
}

void countDownBatch(int16_t selector, int16_t result) {
    // The host gives up a file at a failing call and reads the next one, so
    // a read call refused by either plug-in also ends its file.
    if (selector == kSelectorReadFinish || result == kPluginCannotOpen ||
        result == kCameraRawCannotRead)
        --numBulkFiles;
    // The host reads none of the files when the multi-file call fails, and
    // stops reading at the system's errors (-30500 to -1), a cancel among them.
    const bool batchRefused = selector == kSelectorMultiOpen && result != 0;
    const bool hostStops = result >= -30500 && result <= -1;
    if (numBulkFiles <= 0 || hostStops || batchRefused)
        endBatch();
}

} // namespace zentavo
