// Small operations on the host's open documents, layers, channels, selection
// and clipboard: each one plays one host event (silently unless an option
// says otherwise) or reads properties of the host's target objects. They
// keep no state; commands return the host's result code, queries their
// documented default when the host cannot answer.
#pragma once

#include "sdk/actions.h"

#include <cstdint>

namespace zentavo::automation {

// Image mode codes of getImageMode.
enum ImageMode : int32_t {
    kModeUnknown = -1,
    kModeBitmap = 0,
    kModeGray8 = 1,
    kModeIndexed = 2,
    kModeRGB8 = 3,
    kModeCMYK8 = 4,
    kModeHSL = 5,
    kModeHSB = 6,
    kModeMultichannel8 = 7,
    kModeDuotone8 = 8,
    kModeLab8 = 9,
    kModeGray16 = 10,
    kModeRGB16 = 11,
    kModeLab16 = 12,
    kModeCMYK16 = 13,
    kModeMultichannel16 = 14,
    kModeDuotone16 = 15,
    kModeRGB32 = 16,
    kModeGray32 = 17,
};

inline constexpr int32_t kNoDocumentOffset = -999999;

// Queries.
bool isLayerSelected();
bool isBackgroundSelected();
bool isAdjustmentFillLayer();
bool isTextLayer();
bool isSmartObject();
bool hasLayerMask(bool assumeForOldHosts);
int32_t getImageMode();
bool isCameraRawPluginPresent();
int32_t getSelectedLayerCount();
int32_t countLayers(bool withBackground);
bool doesBackgroundExist(int32_t documentIndex);
int32_t getDocumentInfo(uint32_t key);
void getLayerName(char* name, int32_t size);
int32_t getLayerIndex();
void getDocumentName(char* name, int32_t size);
bool selectionAvailable();
bool isDocumentOpen(bool tell);
int32_t countDocuments(); // the application's 'NmbD', 0 when unreadable
int32_t getDocumentOffset(const char* title);

// Layers.
int32_t hideLayers(bool hide);
int32_t rasterizeSmartObject();
int32_t mergeLayers();
void mergeDown();
bool selectMask(bool makeVisible);
void deleteLayerMask();
int32_t copyLayerToDocument(const char* title);
int32_t deleteLayerByIndex(int32_t index);
void renameLayer(const char* name);

// Documents and modes.
bool convertMode(int32_t code);
bool changeMode(uint32_t modeClass, bool fromBitmap);
void changeBitDepth(int32_t depth);
void convertToDuotone();
int32_t flattenImage();
int32_t duplicateImage(const char* name, bool merged, int32_t option = plugInDialogSilent);
int32_t createDocumentSelected(const char* name);
int32_t saveTIFF(const char* path, bool asCopy);
int32_t saveDocument(const char* path, bool maximizeCompatibility, bool asCopy);
int32_t closeImage(bool save);
bool selectDocument(const char* title);
int32_t selectDocument(int32_t offset);

// Selection, channels and clipboard.
int32_t selectAll();
int32_t unselectAll();
int32_t copyClipboard();
int32_t pasteInto();
int32_t pasteClipboard();
int32_t clearClipboard();
int32_t saveSelectionToChannel(const char* name, int32_t option);
int32_t selectionFromChannel(const char* name);
int32_t deleteChannel(const char* name);
int32_t selectionFromMask();
int32_t selectionFrom(uint32_t channel);
int32_t combineSelectionWithTransparency(int32_t mode, bool ordinal);

// Generic players.
int32_t playEvent(uint32_t event, int32_t option);
int32_t playEventDesc(uint32_t event, int32_t option);
int32_t playRefEnumerated(uint32_t desiredClass, uint32_t type, uint32_t value, uint32_t event,
                          int32_t option);
int32_t playRefEnumeratedBoolean(uint32_t desiredClass, uint32_t type, uint32_t value,
                                 uint32_t key, bool flag, uint32_t event, int32_t option);

} // namespace zentavo::automation
