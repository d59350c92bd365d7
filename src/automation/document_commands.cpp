// Commands on documents: mode and depth conversion, flattening, making,
// duplicating, saving, closing and bringing documents to the front.
#include "automation/document_operations.h"
#include "automation/host_actions.h"

namespace zentavo::automation {

namespace {

// Key of the reference naming what an event acts on. Every command here that addresses a document
// explicitly puts its reference under it.
constexpr DescriptorKeyID kNull = fourCC("null");
constexpr DescriptorKeyID kTo = fourCC("T   ");
constexpr DescriptorKeyID kName = fourCC("Nm  ");
constexpr DescriptorClassID kDocument = fourCC("Dcmn");

// Works on ranges of the enum, so it depends on the numbering in ImageMode: 16 and 17 give 32, 10
// to 14 give 16. kModeDuotone16 is 15 and falls through to 8, which suits convertMode, where
// duotones are built at 8 bits.
int32_t bitDepthForCode(int32_t code) {
    if (code >= kModeRGB32)
        return 32;
    if (code >= kModeGray16 && code <= kModeMultichannel16)
        return 16;
    return 8;
}

// Depth plays no part here: kModeRGB8, kModeRGB16 and kModeRGB32 share one class, because the
// depth is set separately by changeBitDepth. Duotone codes also end in 0, but convertMode handles
// them before it asks.
uint32_t modeClassForCode(int32_t code) {
    switch (code) {
    case kModeGray8:
    case kModeGray16:
    case kModeGray32:
        return fourCC("Grys");
    case kModeIndexed:
        return fourCC("IndC");
    case kModeRGB8:
    case kModeRGB16:
    case kModeRGB32:
        return fourCC("RGBM");
    case kModeCMYK8:
    case kModeCMYK16:
        return fourCC("CMYM");
    case kModeMultichannel8:
    case kModeMultichannel16:
        return fourCC("MltC");
    case kModeLab8:
    case kModeLab16:
        return fourCC("LbCM");
    default:
        return 0; // HSL and HSB name no document mode
    }
}

// Saves the front document as `format` into `path`.
int32_t saveAs(DescriptorClassID format, const Descriptor& options, const char* path,
               bool putCopy, bool asCopy) {
    const Descriptor descriptor = makeDescriptor();
    const Alias alias = makeAlias(path);
    descriptorSuite().PutObject(descriptor.get(), fourCC("As  "), format, options.get());
    descriptorSuite().PutAlias(descriptor.get(), fourCC("In  "), alias.get());
    // The copy flag is left out entirely unless putCopy is set. saveTIFF writes it only when it is
    // true, saveDocument writes it either way.
    if (putCopy)
        descriptorSuite().PutBoolean(descriptor.get(), fourCC("Cpy "), asCopy);
    return play(fourCC("save"), descriptor.get(), plugInDialogSilent);
}

} // namespace

// Order matters: leave bitmap, set the depth, then change the mode. From a bitmap, kModeRGB16
// plays a conversion to greyscale, a depth of 16 and then the RGB class. The result reflects the
// last mode change alone; codes without a class return false, though the depth has been changed by
// then.
bool convertMode(int32_t code) {
    if (code < kModeGray8 || code > kModeGray32)
        return false;
    // Photoshop offers a bitmap document no other depth or colour mode until it is greyscale. The
    // class 0 is ignored because fromBitmap selects the other branch.
    if (getImageMode() == kModeBitmap)
        changeMode(0, true);
    changeBitDepth(bitDepthForCode(code));
    // Duotone needs an ink list instead of a bare class, so it takes its own path and reports true
    // without looking at the host's answer.
    if (code == kModeDuotone8 || code == kModeDuotone16) {
        changeBitDepth(8);
        convertToDuotone();
        return true;
    }
    const uint32_t modeClass = modeClassForCode(code);
    return modeClass != 0 && changeMode(modeClass, false);
}

// Only leaving bitmap mode uses an object as the target, since that conversion takes a size ratio;
// 1 keeps the pixel dimensions. Other conversions name just the class.
bool changeMode(uint32_t modeClass, bool fromBitmap) {
    const Descriptor descriptor = makeDescriptor();
    if (fromBitmap) {
        const Descriptor grey = makeDescriptor();
        descriptorSuite().PutInteger(grey.get(), fourCC("Rt  "), 1);
        descriptorSuite().PutObject(descriptor.get(), kTo, fourCC("Grys"), grey.get());
    } else {
        descriptorSuite().PutClass(descriptor.get(), kTo, modeClass);
    }
    return play(fourCC("CnvM"), descriptor.get(), plugInDialogSilent) == kSPNoError;
}

void changeBitDepth(int32_t depth) {
    // Other depths are dropped without playing anything, and the caller is not told.
    if (depth != 8 && depth != 16 && depth != 32)
        return;
    const Descriptor descriptor = makeDescriptor();
    descriptorSuite().PutInteger(descriptor.get(), fourCC("Dpth"), depth);
    // Keeps the layers apart; the depth change must not merge the user's document.
    descriptorSuite().PutBoolean(descriptor.get(), fourCC("Mrge"), false);
    if (depth == 32)
        descriptorSuite().PutBoolean(descriptor.get(), fourCC("Rstr"), false);
    play(fourCC("CnvM"), descriptor.get(), plugInDialogSilent);
}

// Photoshop makes duotones from greyscale only, hence the first conversion. The descriptor is then
// built from the inside out: colour into ink, ink into the list, list into the duotone, duotone
// into the event. With a single ink the result is a monotone in black.
void convertToDuotone() {
    changeMode(fourCC("Grys"), false);
    const Descriptor descriptor = makeDescriptor();
    const Descriptor duotone = makeDescriptor();
    const Descriptor ink = makeDescriptor();
    const Descriptor colour = makeDescriptor();
    const List inks = makeList();
    descriptorSuite().PutFloat(colour.get(), fourCC("Gry "), 99.9942);
    descriptorSuite().PutString(ink.get(), kName, "Black");
    descriptorSuite().PutObject(ink.get(), fourCC("Clr "), fourCC("Grsc"), colour.get());
    listSuite().PutObject(inks.get(), fourCC("DtnI"), ink.get());
    descriptorSuite().PutList(duotone.get(), fourCC("Inks"), inks.get());
    descriptorSuite().PutObject(descriptor.get(), kTo, fourCC("DtnM"), duotone.get());
    play(fourCC("CnvM"), descriptor.get(), plugInDialogSilent);
}

// Plays the event without parameters, so it acts on the current document. It returns 0 whatever
// the host answers.
int32_t flattenImage() {
    play(fourCC("FltI"), nullptr, plugInDialogSilent);
    return 0;
}

// A null name lets option decide whether the dialog shows; any non-null name forces silence. An
// empty string therefore plays silently but sends no name.
int32_t duplicateImage(const char* name, bool merged, int32_t option) {
    const Descriptor descriptor = makeDescriptor();
    const Reference document = enumeratedReference(kDocument, fourCC("Ordn"), fourCC("Frst"));
    descriptorSuite().PutReference(descriptor.get(), kNull, document.get());
    descriptorSuite().PutBoolean(descriptor.get(), fourCC("Mrgd"), merged);
    if (name && *name)
        descriptorSuite().PutString(descriptor.get(), kName, name);
    return play(fourCC("Dplc"), descriptor.get(), name ? plugInDialogSilent : option);
}

// Makes a document out of the target layer instead of an empty one: the class reference says what
// to make, the layer reference what to make it from. Unlike duplicateImage, the other layers stay
// behind.
int32_t createDocumentSelected(const char* name) {
    const Descriptor descriptor = makeDescriptor();
    const Reference documentClass = makeReference();
    referenceSuite().PutClass(documentClass.get(), kDocument);
    const Reference layer = targetLayer();
    descriptorSuite().PutReference(descriptor.get(), kNull, documentClass.get());
    descriptorSuite().PutString(descriptor.get(), kName, name);
    descriptorSuite().PutReference(descriptor.get(), fourCC("Usng"), layer.get());
    return play(fourCC("Mk  "), descriptor.get(), plugInDialogSilent);
}

int32_t saveTIFF(const char* path, bool asCopy) {
    const Descriptor options = makeDescriptor();
    // Fixes the byte order to the IBM PC one, so the file does not depend on the platform's
    // default.
    descriptorSuite().PutEnumerated(options.get(), fourCC("BytO"), fourCC("Pltf"), fourCC("IBMP"));
    return saveAs(fourCC("TIFF"), options, path, asCopy, true);
}

int32_t saveDocument(const char* path, bool maximizeCompatibility, bool asCopy) {
    const Descriptor options = makeDescriptor();
    descriptorSuite().PutBoolean(options.get(), typeId("maximizeCompatibility"),
                                 maximizeCompatibility);
    return saveAs(fourCC("Pht3"), options, path, true, asCopy);
}

// Names no document, so it closes the one in front; callers must have the right one there. With
// save false, changes are discarded without a question, as after the temporary document has
// already been saved.
int32_t closeImage(bool save) {
    const Descriptor descriptor = makeDescriptor();
    descriptorSuite().PutEnumerated(descriptor.get(), fourCC("Svng"), fourCC("YsN "),
                                    save ? fourCC("Ys  ") : fourCC("N   "));
    descriptorSuite().PutBoolean(descriptor.get(), typeId("forceNotify"), true);
    return play(fourCC("Cls "), descriptor.get(), plugInDialogSilent);
}

// Titles are resolved to an offset from the current document, so the lookup must run just before
// the selection. If no title matches, no event is played and the current document stays.
bool selectDocument(const char* title) {
    const int32_t offset = getDocumentOffset(title);
    return offset != kNoDocumentOffset && selectDocument(offset) == kSPNoError;
}

// The offset counts from the current document: with document 1 current, 2 selects document 3, and
// negative values go the other way.
int32_t selectDocument(int32_t offset) {
    const Descriptor descriptor = makeDescriptor();
    const Reference document = offsetReference(kDocument, offset);
    descriptorSuite().PutReference(descriptor.get(), kNull, document.get());
    return play(fourCC("slct"), descriptor.get(), plugInDialogSilent);
}

} // namespace zentavo::automation
