// Queries of the host's target layer and document.
#include "automation/auto_messages.h"
#include "automation/document_operations.h"
#include "automation/host_actions.h"
#include "shared/file_helpers.h"
#include "shared/host_folders.h"
#include "shared/host_identity.h"
#include "shared/messages/alerts.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace zentavo::automation {

namespace {

constexpr DescriptorClassID kLayer = fourCC("Lyr ");
constexpr DescriptorClassID kDocument = fourCC("Dcmn");

// The names the codes 0 to 13 are matched by, in code order.
constexpr const char* kColorModes[] = {
    "bitmap",   "grayScale",    "indexedColor", "RGBColor", "CMYKColor", "HSLColor",  "HSBColor",
    "multichannel", "duotone",  "labColor",     "gray16",   "RGB48",     "lab48",     "CMYK64",
};

// The return value says whether the property could be read, and value what it holds. Callers have
// to test both to learn that a property is true.
bool targetBoolean(DescriptorClassID desiredClass, DescriptorKeyID key, bool& value) {
    return readBoolean(targetInfo(desiredClass, key), key, value);
}

// Whether the target layer has `key` holding an object of some class.
bool targetLayerHasObject(DescriptorKeyID key) {
    const Descriptor info = targetInfo(kLayer, key);
    if (!info)
        return false;
    DescriptorClassID objectClass = 0;
    Descriptor object;
    // Class and contents are thrown away; that the host returns an object under the key is the
    // whole answer.
    return descriptorSuite().GetObject(info.get(), key, &objectClass, object.out()) == kSPNoError;
}

// Compares without case and only over the length of the table's name, so an identifier with a
// suffix still matches: RGBColorMode would give 3. An empty identifier matches nothing.
int32_t modeIndex(const char* identifier) {
    for (int32_t i = 0; i < int32_t(std::size(kColorModes)); ++i)
        if (strncasecmp(identifier, kColorModes[i], std::strlen(kColorModes[i])) == 0)
            return i;
    return kModeUnknown;
}

// Expects the index from modeIndex and moves it to the code for the deeper variant: 3 becomes 11
// at 16 bits and 16 at 32 bits. Modes without such a variant, such as indexed, keep their code, as
// do names like gray16 that already state the depth.
int32_t modeAtDepth(int32_t index, int32_t depth) {
    if (depth == 16) {
        switch (index) {
        case kModeGray8: return kModeGray16;
        case kModeRGB8: return kModeRGB16;
        case kModeCMYK8: return kModeCMYK16;
        case kModeMultichannel8: return kModeMultichannel16;
        case kModeDuotone8: return kModeDuotone16;
        case kModeLab8: return kModeLab16;
        default: return index;
        }
    }
    if (depth == 32) {
        if (index == kModeRGB8)
            return kModeRGB32;
        if (index == kModeGray8)
            return kModeGray32;
    }
    return index;
}

} // namespace

// This query has a side effect: unless the background is the target, it plays visibility events on
// the user's document. A visible layer is hidden, seen to have changed and shown again; a hidden
// one goes the other way round.
bool isLayerSelected() {
    bool background = false;
    if (targetBoolean(kLayer, fourCC("Bckg"), background) && background)
        return true;
    // The host cannot say whether a layer is the target; toggling the target
    // layer's visibility shows it.
    bool first = false;
    targetBoolean(kLayer, fourCC("Vsbl"), first);
    hideLayers(first);
    // Starts out equal to first, so a read that leaves it untouched counts as no change and thus
    // as no layer.
    bool second = first;
    targetBoolean(kLayer, fourCC("Vsbl"), second);
    if (second == first)
        return false;
    hideLayers(!first);
    return true;
}

bool isBackgroundSelected() {
    bool background = false;
    return targetBoolean(kLayer, fourCC("Bckg"), background) && background;
}

bool isAdjustmentFillLayer() {
    const DescriptorKeyID key = fourCC("Adjs");
    const Descriptor info = targetInfo(kLayer, key);
    List adjustments;
    return info && descriptorSuite().GetList(info.get(), key, adjustments.out()) == kSPNoError &&
           adjustments;
}

bool isTextLayer() {
    return targetLayerHasObject(fourCC("Txt "));
}

bool isSmartObject() {
    return targetLayerHasObject(typeId("smartObject"));
}

// With assumeForOldHosts set, hosts before version 8 get true without being asked. Callers that
// need the real state pass false.
bool hasLayerMask(bool assumeForOldHosts) {
    if (assumeForOldHosts && hostVersion < 8)
        return true;
    bool mask = false;
    return targetBoolean(kLayer, typeId("hasUserMask"), mask) && mask;
}

// Combines two properties, the mode's name and the depth, into one ImageMode code. A document
// answering RGBColor gives 3 at 8 bits and 11 at 16 bits. If either property cannot be read, the
// result is kModeUnknown.
int32_t getImageMode() {
    const int32_t depth = getDocumentInfo(fourCC("Dpth"));
    if (depth == -1)
        return kModeUnknown;
    const DescriptorKeyID key = fourCC("Md  ");
    const Descriptor info = targetInfo(kDocument, key);
    DescriptorEnumTypeID type = 0;
    DescriptorEnumID value = 0;
    if (!info || descriptorSuite().GetEnumerated(info.get(), key, &type, &value) != kSPNoError)
        return kModeUnknown;
    // One byte more than the size passed on, and empty at first, so a failed lookup matches no
    // name and ends as kModeUnknown.
    char identifier[257] = "";
    controlSuite().TypeIDToStringID(value, identifier, 256);
    const int32_t index = modeIndex(identifier);
    if (index == kModeUnknown || depth <= 8)
        return index;
    return modeAtDepth(index, depth);
}

// Tests only that a file is at the path expected for this host and version, so the host's identity
// must have been detected first.
bool isCameraRawPluginPresent() {
    std::string path;
    getCameraRawPluginPath(path, isPhotoshop, isElements, hostVersion);
    return pathExists(path.c_str());
}

// Falls back to 1 when the host cannot list its target layers, so callers treat the selection as a
// single layer and do not merge.
int32_t getSelectedLayerCount() {
    const Reference document = targetDocument();
    const Descriptor properties = getObject(document.get());
    List targets;
    uint32_t count = 0;
    if (!properties ||
        descriptorSuite().GetList(properties.get(), typeId("targetLayers"), targets.out()) !=
            kSPNoError ||
        listSuite().GetCount(targets.get(), &count) != kSPNoError)
        return 1;
    return int32_t(count);
}

// The host's own count leaves the background out. A background with two layers above it gives 2,
// or 3 with withBackground; a document with just a background gives 0, which filter_run.cpp uses
// to recognise it.
int32_t countLayers(bool withBackground) {
    int32_t count = getDocumentInfo(fourCC("NmbL"));
    if (withBackground && doesBackgroundExist(-1))
        ++count;
    return count;
}

// A negative index means the target document. The answer is whether the background's property can
// be fetched at all; its value is not looked at.
bool doesBackgroundExist(int32_t documentIndex) {
    Reference reference = propertyReference(fourCC("BckL"), fourCC("Bckg"));
    if (documentIndex < 0)
        referenceSuite().PutEnumerated(reference.get(), kDocument, fourCC("Ordn"), fourCC("Trgt"));
    else
        referenceSuite().PutIndex(reference.get(), kDocument, uint32_t(documentIndex));
    return bool(getObject(reference.get()));
}

// Returns -1 for a property that cannot be read, and callers such as getImageMode test for that.
int32_t getDocumentInfo(uint32_t key) {
    int32_t value = -1;
    return readInteger(targetInfo(kDocument, key), key, value) ? value : -1;
}

void getLayerName(char* name, int32_t size) {
    const DescriptorKeyID key = fourCC("Nm  ");
    // The background is addressed through its own class, so it has to be told apart from ordinary
    // layers before its name is read.
    readString(targetInfo(isBackgroundSelected() ? fourCC("BckL") : kLayer, key), key, name,
               uint32_t(size));
}

int32_t getLayerIndex() {
    int32_t index = -1;
    const DescriptorKeyID key = fourCC("ItmI");
    if (!readInteger(targetInfo(kLayer, key), key, index))
        return -1;
    // The background takes up a place in the host's numbering, so the index is lowered by one when
    // there is one: 3 becomes 2.
    return doesBackgroundExist(-1) ? index - 1 : index;
}

void getDocumentName(char* name, int32_t size) {
    const DescriptorKeyID key = fourCC("Ttl ");
    readString(targetInfo(kDocument, key), key, name, uint32_t(size));
}

// The selection's shape does not matter; without a selection object under the key the answer is
// false.
bool selectionAvailable() {
    const DescriptorKeyID key = typeId("selection");
    const Descriptor info = targetInfo(kDocument, key);
    DescriptorClassID objectClass = 0;
    Descriptor object;
    return info &&
           descriptorSuite().GetObject(info.get(), key, &objectClass, object.out()) == kSPNoError;
}

int32_t countDocuments() {
    int32_t count = 0;
    const DescriptorKeyID key = fourCC("NmbD");
    return readInteger(targetInfo(fourCC("capp"), key), key, count) ? count : 0;
}

bool isDocumentOpen(bool tell) {
    if (countDocuments() >= 1)
        return true;
    if (tell)
        MessageBox(autoText(AutoText::OpenAnImage), autoText(AutoText::ErrorTitle), false);
    return false;
}

// Documents are numbered from 1 and titles must match exactly; with duplicate titles the lowest
// index wins. If the match is document 3 and the current one is document 1, the result is 2. A
// null title skips the loop.
int32_t getDocumentOffset(const char* title) {
    const int32_t count = title ? countDocuments() : 0;
    for (int32_t i = 1; i <= count; ++i) {
        const Reference reference = indexReference(kDocument, uint32_t(i));
        char found[512] = "";
        if (readString(getObject(reference.get()), fourCC("Ttl "), found, sizeof found) &&
            std::strcmp(found, title) == 0)
            return i - getDocumentInfo(fourCC("ItmI"));
    }
    // Offsets may be zero or negative, so a value far outside their range marks failure.
    return kNoDocumentOffset;
}

} // namespace zentavo::automation
