// The format plug-in's entry: every step of opening a file arrives here. The
// plug-in reads no pixels; it converts what Camera Raw cannot read and
// passes each call on to Camera Raw.
#include "converter/common/conversion_stop.h"
#include "converter/pipeline/hooks.h"
#include "dialogs/dialogs.h"
#include "format/bulk_files.h"
#include "format/cache.h"
#include "format/camera_raw.h"
#include "format/conversion.h"
#include "format/conversion_notice.h"
#include "format/dialog_registry.h"
#include "format/dng_converter.h"
#include "format/ini_file.h"
#include "format/messages.h"
#include "format/multi_file.h"
#include "format/plugin_state.h"
#include "format/progress.h"
#include "format/raw_identity.h"
#include "format/settings.h"
#include "metadata/plugin_corrections.h"
#include "metadata/plugin_sidecars.h"
#include "os/dispatch.h"
#include "os/file_refs.h"
#include "os/session.h"
#include "sdk/plugin_sdk.h"
#include "shared/host_folders.h"
#include "shared/host_identity.h"
#include "shared/host_suites.h"
#include "shared/text_helpers.h"

#include <atomic>
#include <cstring>

namespace zentavo {

namespace {

bool hasFileRef(const FormatRecord* record) {
    return record && record->fileRef;
}

// The converter's scratch files go where the plug-in's own temporary files do.
void converterTempFolder(char* folder) {
    GetTempPath(512, folder);
}

void initialiseOnce() {
    getHostApp();
    if (isHostGerman()) {
        hostLanguage = 1;
        useGermanMessages();
    }
    readIniFile();
    readCorrectionFile();
    installRawCorrectionLookup();
    converter::setTempFolderLookup(converterTempFolder);
    installConverterProgress();
    registerDialogs();
    // A host that quits does not wait for a conversion, nor start another.
    os::onQuitRequested(converter::cancelConversions);
    iniDone = 1;
}

// Returns false when the user cancelled the main dialog.
bool mainDialogGate(FormatRecord* record) {
    if (param[kParamHideMainDialog] != 0 &&
        (os::currentModifierFlags() & os::kAlternateKeyMask) == 0)
        return true;
    if (record && record->passThrough != 0)
        return true;
    closeProgressWindow();
    if (isNonRawFile(record) || isPlayInProgress())
        return true;
    recordPath(record, currentRawFile);
    return showDialog("Dialog_Zentavo") != 0;
}

// Runs the conversion on a worker while this thread keeps the run loop going.
void convertInBackground(FormatRecord* record, int16_t* result) {
    recordPath(record, filePath);
    char name[kFilePathSize];
    retrieveFilename(filePath, name);
    doProgress(message(kMsgConverting), name, converterAbbreviation(usedRawConverterStatic));
    std::atomic<bool> finished{false};
    os::dispatchConcurrent([record, result, &finished] {
        doConverter(record, &usedRawConverterStatic, filePath, filePathProcessed, result);
        finished.store(true, std::memory_order_release);
    });
    while (!finished.load(std::memory_order_acquire))
        os::runMainRunLoop(0.5);
    if (*result == 0 && usedRawConverterStatic > 0)
        noteConvertedFile(filePathProcessed);
    // A file Camera Raw reads opens as it is when no route converts it.
    if (*result != 0 && CameraRawNotSupported != 0)
        reportConversionFailure();
    tellUser(takeConversionNotices());
    if (*result != 0 && CameraRawNotSupported == 0)
        *result = 0;
    if (*result == 0 &&
        (usedRawConverterStatic == 1 || (usedRawConverterStatic == 2 && outputDNG)))
        shareSidecarWithConversion(filePath, filePathProcessed);
}

// A raw file whose path does not fit the plug-in's buffers cannot be
// converted; the user learns why instead of getting a nameless failure.
bool refuseTooLongPath(const FormatRecord* record) {
    const std::string path = tooLongRecordPath(record);
    if (path.empty())
        return false;
    noteConversionFailure(path, ConversionProblem::PathTooLong, {});
    reportConversionFailure();
    tellUser(takeConversionNotices());
    return true;
}

void chooseAndConvert(FormatRecord* record, int16_t* result) {
    if (refuseTooLongPath(record))
        return;
    int32_t c =
        param[kParamConverter] != 0 ? param[kParamConverter] : (CameraRawNotSupported == 1 ? 1 : 0);
    if (c == 1 && !dngConverterInstalled())
        c = 2;
    usedRawConverterStatic = isNonRawFile(record) ? 0 : c;
    if (usedRawConverterStatic > 0 && hasFileRef(record))
        convertInBackground(record, result);
}

void singleFilePath(int16_t selector, FormatRecord* record, int16_t* result) {
    char path[kFilePathSize];
    recordPath(record, path);
    const std::string shown = path[0] ? std::string(path) : tooLongRecordPath(record);
    if (selector == kSelectorFilterFile) {
        showFileProgress(message(kMsgAnalyzing), shown.c_str(), nullptr);
        return;
    }
    showFileProgress(message(kMsgOpening), shown.c_str(), nullptr);
    if (selector == kSelectorReadPrepare && record && record->passThrough == 0)
        chooseAndConvert(record, result);
    if ((selector == kSelectorReadStart || selector == kSelectorReadContinue) &&
        usedRawConverterStatic > 0 && hasFileRef(record))
        FSPathMakeRef(reinterpret_cast<const uint8_t*>(filePathProcessed), record->fileRef,
                      nullptr);
}

// Camera Raw refused the file: take it on for conversion when it is a raw file.
void filterFileBookkeeping(FormatRecord* record, int16_t* result) {
    char path[kFilePathSize];
    recordPath(record, path);
    const int16_t answer = *result;
    if (bulkMode == 0) {
        addBulkFile(path, answer);
    } else if (answer == kCameraRawCannotRead) {
        *result = 0;
        CameraRawNotSupported = 0;
        return;
    }
    if (answer == 0) {
        CameraRawNotSupported = 0;
        return;
    }
    forgetIdentification();
    const bool rawName = std::strstr(path, ".raw") == nullptr || identifyRawFile(path) > 0;
    if (!isNonRawFile(record) && rawName) {
        usedRawConverterStatic = param[kParamConverter] > 0 ? param[kParamConverter] : 1;
        CameraRawNotSupported = 1;
        *result = 0;
    }
}

void forwardToCameraRaw(int16_t selector, FormatRecord* record, intptr_t* data, int16_t* result) {
    if (!hCameraRaw && !getCameraRaw(selector))
        *result = kPluginCannotOpen;
    if (!CameraRawProc) {
        // A binary without Camera Raw's entry opens nothing: no file may pass
        // the filter or a read as if it had. The end of the session still
        // gets its clean-up.
        if (selector != kSelectorEndSession)
            *result = kPluginCannotOpen;
        if (bulkMode == 1)
            countDownBatch(selector, *result);
        return;
    }
    if (selector == kSelectorReadStart && usedRawConverterStatic == 2) {
        recordPath(record, filePathProcessed);
        // The sidecar takes the camera and lens of the converter's last
        // file, which in a batch is the batch's last one.
        if (bulkMode == 1)
            identifyRawFileOnce(filePath);
        writeXMP(filePathProcessed);
    }
    if (selector == kSelectorMultiOpen && param[kParamShowCameraRawDialog] == 0) {
        for (int32_t k = 0; record && record->openFlags && k < record->fileCount; ++k)
            record->openFlags[k] = 1;
        keepFilesToOpen(record);
        countDownBatch(selector, *result);
        return;
    }
    if (param[kParamShowCameraRawDialog] == 0 && selector == kSelectorReadStart && record &&
        record->descriptorParameters)
        record->descriptorParameters->playInfo = kPlaySilent;
    if (param[kParamShowCameraRawDialog] != 0 &&
        (selector == kSelectorMultiOpen || (selector == kSelectorReadStart && bulkMode == 0)))
        closeProgressWindow();
    CameraRawProc(selector, record, data, result);
    if (selector == kSelectorFilterFile)
        filterFileBookkeeping(record, result);
    if (selector == kSelectorMultiOpen)
        keepFilesToOpen(record);
    if (bulkMode == 1)
        countDownBatch(selector, *result);
}

void passThroughSwitchedOff(int16_t selector, void* record, intptr_t* data, int16_t* result) {
    if (getCameraRaw(selector)) {
        CameraRawProc(selector, record, data, result);
        if (selector == kSelectorEndSession)
            PIUSuitesRelease();
    } else {
        *result = kPluginCannotOpen;
    }
}

void pluginMain(int16_t selector, void* recordPointer, intptr_t* data, int16_t* result) {
    auto* record = selector == kSelectorAbout ? nullptr : static_cast<FormatRecord*>(recordPointer);
    sSPBasic = record ? record->sSPBasic : nullptr;
    if (selector != kSelectorAbout && zentavoActive == 0) {
        passThroughSwitchedOff(selector, recordPointer, data, result);
        return;
    }
    if (!iniDone)
        initialiseOnce();
    if (selector == kSelectorFilterFile)
        checkDngConverter(isNonRawFile(record), dialogMessage);
    if (selector == kSelectorMultiOpen || (selector == kSelectorReadPrepare && bulkMode == 0)) {
        if (!mainDialogGate(record)) {
            *result = kPluginCannotOpen;
            return;
        }
    }
    if (selector == kSelectorAbout) {
        currentRawFile[0] = 0;
        showDialog("Dialog_Zentavo");
        return;
    }
    if (selector == kSelectorMultiOpen)
        enterMultiFileMode(record);
    if (param[kParamSmartObject] != 0 && record)
        record->openAsSmartObject = 1;
    if (selector == kSelectorFilterFile || (record && record->passThrough != 0))
        usedRawConverterStatic = 0;
    const bool hostOwnCall =
        selector == kSelector24 || selector == kSelectorEndSession || selector == kSelector26;
    if (bulkMode == 0 && !hostOwnCall)
        singleFilePath(selector, record, result);
    else if (bulkMode == 1 && selector == kSelectorMultiOpen)
        convertBatch(record);
    else if (bulkMode == 1)
        repointReadCall(record);
    forwardToCameraRaw(selector, record, data, result);
    if (selector == kSelectorReadFinish || *result != 0)
        cleanUpAfterOpen(usedRawConverterStatic, filePath, filePathProcessed);
    else if (selector == kSelectorEndSession)
        cleanUpEndOfSession();
}

} // namespace

} // namespace zentavo

ZENTAVO_EXPORT void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result) {
    zentavo::pluginMain(selector, record, data, result);
}
