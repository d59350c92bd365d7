#include "automation/filter_run.h"

#include "automation/auto_messages.h"
#include "automation/auto_state.h"
#include "automation/camera_raw_invocation.h"
#include "automation/document_operations.h"
#include "automation/host_actions.h"
#include "shared/file_helpers.h"
#include "shared/host_folders.h"
#include "shared/host_identity.h"
#include "shared/messages/alerts.h"
#include "shared/text_helpers.h"

#include <cstring>
#include <exception>
#include <memory>
#include <utility>

namespace zentavo::automation {

namespace {

constexpr int32_t kPathSize = 512;
constexpr int32_t kTitleSize = 512;

// What the run takes from the user's document before the temporary copy.
struct RunRecord {
    int32_t layerCount = 0;
    int32_t bitDepth = 0;
    int32_t imageMode = kModeUnknown;
    char layerName[256] = "";
    int32_t layerIndex = -1;
    std::unique_ptr<char[]> documentTitle = std::make_unique<char[]>(kTitleSize);
    const char* temporaryName = "";
    char savedPath[kPathSize] = "";     // the file as saved
    char temporaryPath[kPathSize] = ""; // the file Camera Raw opens
    const char* channelName = "Camera Raw Filter";
};

bool olderHost() {
    return (isElements && hostVersion < 7) || (isPhotoshop && hostVersion <= 10);
}

void detectHostOnce() {
    if (hostVersion != 0)
        return;
    getHostApp();
    if (isHostGerman()) {
        hostLanguage = 1;
        useGermanAutoMessages();
    }
}

bool refuse(AutoText text) {
    Info2(PRODUCTNAME, "%s", autoText(text));
    return false;
}

// Steps 3 to 6: the host, Camera Raw and the target layer.
bool passesChecks() {
    if (isElements && hostVersion <= 5)
        return refuse(AutoText::ElementsTooOld);
    if (isPhotoshop && hostVersion <= 9)
        return refuse(AutoText::PhotoshopTooOld);
    if (!isCameraRawPluginPresent())
        return refuse(AutoText::CameraRawMissing);
    if (!isLayerSelected() || isAdjustmentFillLayer() || isTextLayer())
        return refuse(AutoText::NoImageLayer);
    return true;
}

bool userAgrees(AutoText question) {
    return MessageBoxYesNo(autoText(question), PRODUCTNAME) == 1;
}

// Step 7: modes Camera Raw cannot take are converted to RGB, if the user agrees.
bool modeAccepted(RunRecord& record) {
    record.imageMode = getImageMode();
    switch (record.imageMode) {
    case kModeBitmap:
    case kModeIndexed:
    case kModeMultichannel8:
    case kModeDuotone8:
        if (!userAgrees(AutoText::ConvertTo8Bits))
            return false;
        convertMode(kModeRGB8);
        return true;
    default:
        if (record.imageMode < kModeMultichannel16)
            return true;
        if (!userAgrees(AutoText::ConvertTo16Bits))
            return false;
        convertMode(kModeRGB16);
        return true;
    }
}

const char* temporaryNameOf() {
    if (filterNumber == 1)
        return isPhotoshop ? "CameraRaw.tif" : "CameraRaw_cameraraw.tif";
    return olderHost() ? "ZentavoTemp.tif" : "ZentavoTemp.psd";
}

void fillRunRecord(RunRecord& record) {
    record.layerCount = countLayers(false);
    record.bitDepth = getDocumentInfo(fourCC("Dpth"));
    getLayerName(record.layerName, sizeof record.layerName);
    record.layerIndex = getLayerIndex();
    getDocumentName(record.documentTitle.get(), kTitleSize);
    record.temporaryName = temporaryNameOf();
}

// Whether the front document is a new one named `name`: the steps after
// making the temporary document flatten, save and close the front
// document, which must never be the user's own.
bool newDocumentInFront(int32_t documentsBefore, const char* name) {
    char front[kTitleSize] = "";
    getDocumentName(front, kTitleSize);
    return countDocuments() == documentsBefore + 1 && std::strcmp(front, name) == 0;
}

// Step 11: the temporary document with the target layer alone, unmasked.
bool makeTemporaryDocument(const RunRecord& record) {
    const int32_t documentsBefore = countDocuments();
    if (record.layerCount == 0) {
        duplicateImage(record.temporaryName, false);
        return newDocumentInFront(documentsBefore, record.temporaryName);
    }
    createDocumentSelected(record.temporaryName);
    if (!newDocumentInFront(documentsBefore, record.temporaryName))
        return false;
    if (getSelectedLayerCount() == 1 && !doesBackgroundExist(-1) && hasLayerMask(false)) {
        selectMask(false);
        deleteLayerMask();
    }
    flattenImage();
    return true;
}

// Steps 12 to 14: the temporary document saved, closed and, for the older
// hosts, renamed to a DNG name their Camera Raw opens.
bool saveTemporaryDocument(RunRecord& record) {
    char folder[kPathSize] = "";
    GetTempPath(kPathSize, folder);
    sprintf_s(record.savedPath, kPathSize, "%s%s", folder, record.temporaryName);
    sprintf_s(record.temporaryPath, kPathSize, "%s", record.savedPath);
    const bool tiff = (isElements && hostVersion < 7) || (isPhotoshop && hostVersion < 11) ||
                      filterNumber == 1;
    const int32_t saved = tiff ? saveTIFF(record.savedPath, false)
                               : saveDocument(record.savedPath, false, false);
    closeImage(false);
    if (saved != kSPNoError)
        return false;
    if (olderHost()) {
        sprintf_s(record.temporaryPath, kPathSize, "%s%s", folder,
                  filterNumber == 1 ? "CameraRaw.dng" : "ZentavoTemp.dng");
        MoveFile(record.savedPath, record.temporaryPath);
    }
    return true;
}

// Step 17: the Camera Raw document's smart-object layer replaces the old
// layer under its name.
void bringBackSmartObject(const RunRecord& record) {
    copyLayerToDocument(record.documentTitle.get());
    closeImage(false);
    selectDocument(record.documentTitle.get());
    deleteLayerByIndex(record.layerIndex);
    renameLayer(record.layerName);
}

void pasteIntoLayers(const RunRecord& record, bool selection) {
    if (selection) {
        saveSelectionToChannel(record.channelName, 2);
        combineSelectionWithTransparency(0, false);
        pasteInto();
        if (!isElements)
            mergeDown();
        selectionFromChannel(record.channelName);
        deleteChannel(record.channelName);
        return;
    }
    if (isBackgroundSelected())
        selectAll();
    else
        selectionFrom(fourCC("Trsp"));
    pasteInto();
    if (!isElements)
        mergeDown();
    unselectAll();
}

void pasteIntoBackground(const RunRecord& record, bool selection) {
    if (selection && isElements) {
        saveSelectionToChannel(record.channelName, 2);
        pasteInto();
        selectionFromChannel(record.channelName);
        deleteChannel(record.channelName);
    } else if (selection) {
        pasteInto();
        selectionFromMask();
    } else if (isElements && record.imageMode >= kModeGray16) {
        selectAll();
        pasteInto();
        unselectAll();
    } else {
        pasteClipboard();
    }
    flattenImage();
}

// Step 18: Camera Raw's rendering pasted back over the layer.
void pasteBack(const RunRecord& record) {
    selectAll();
    copyClipboard();
    closeImage(false);
    selectDocument(record.documentTitle.get());
    const bool selection = selectionAvailable();
    if (record.layerCount != 0)
        pasteIntoLayers(record, selection);
    else
        pasteIntoBackground(record, selection);
    clearClipboard();
}

// The sidecar Camera Raw writes beside the file it opens.
void sidecarOf(const char* path, char* sidecar) {
    sprintf_s(sidecar, kPathSize, "%s", path);
    if (char* dot = std::strrchr(sidecar, '.'))
        *dot = '\0';
    const size_t length = std::strlen(sidecar);
    sprintf_s(sidecar + length, kPathSize - int32_t(length), ".xmp");
}

// Steps 15 to 18, once the temporary file exists.
int bringBackFromCameraRaw(const RunRecord& record) {
    if (openWithCameraRaw(record.temporaryPath, record.bitDepth == 16 ? 16 : 0, filterNumber == 1,
                          plugInDialogDisplay, kNoExposure) != 0)
        return kRunFailed;
    const auto front = std::make_unique<char[]>(kTitleSize);
    getDocumentName(front.get(), kTitleSize);
    if (std::strcmp(front.get(), record.documentTitle.get()) == 0)
        return kRunNoDocument;
    if (filterNumber == 1)
        bringBackSmartObject(record);
    else
        pasteBack(record);
    return kRunDone;
}

// Step 19: the temporary file goes, under either name, and so does the
// sidecar Camera Raw left beside it, unless that was there before.
void deleteTemporaryFiles(const RunRecord& record, const char* sidecar, bool sidecarExisted) {
    DeleteFile(record.temporaryPath);
    if (std::strcmp(record.savedPath, record.temporaryPath) != 0 && pathExists(record.savedPath))
        DeleteFile(record.savedPath);
    if (!sidecarExisted && pathExists(sidecar))
        DeleteFile(sidecar);
}

// Runs the history callback; an error escaping it is carried past the
// host's history call and raised again there.
std::exception_ptr gRunError;

SPErr suspendedRun(void* data) {
    try {
        return runCameraRawAsFilter(data);
    } catch (...) {
        gRunError = std::current_exception();
        return kRunFailed;
    }
}

} // namespace

int runCameraRawAsFilter_suspended() {
    if (!isDocumentOpen(true))
        return kRunNoDocument;
    const Reference document = targetDocument();
    ASZString historyName = nullptr;
    zstringSuite().MakeFromCString(variantTitle(), &historyName);
    gRunError = nullptr;
    const SPErr result =
        controlSuite().SuspendHistory(document.get(), suspendedRun, nullptr, historyName);
    zstringSuite().Release(historyName);
    if (gRunError)
        std::rethrow_exception(std::exchange(gRunError, nullptr));
    return result;
}

int runCameraRawAsFilter(void*) {
    sprintf_s(PRODUCTNAME, sizeof PRODUCTNAME, "%s", variantTitle());
    detectHostOnce();
    RunRecord record;
    if (!passesChecks() || !modeAccepted(record))
        return kRunStopped;
    if (isSmartObject()) {
        if (!userAgrees(AutoText::RasterizeSmartObject))
            return kRunStopped;
        rasterizeSmartObject();
    }
    if (getSelectedLayerCount() >= 2)
        mergeLayers();
    fillRunRecord(record);
    if (!makeTemporaryDocument(record))
        return kRunNoDocument;
    if (!saveTemporaryDocument(record)) {
        deleteTemporaryFiles(record, "", true);
        return kRunFailed;
    }
    char sidecar[kPathSize] = "";
    sidecarOf(record.temporaryPath, sidecar);
    const bool sidecarExisted = pathExists(sidecar);
    int result = kRunFailed;
    try {
        result = bringBackFromCameraRaw(record);
    } catch (...) {
        deleteTemporaryFiles(record, sidecar, sidecarExisted);
        throw;
    }
    deleteTemporaryFiles(record, sidecar, sidecarExisted);
    return result;
}

} // namespace zentavo::automation
