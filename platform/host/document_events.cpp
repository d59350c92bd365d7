// Events on whole documents: mode and depth, flatten, duplicate, a new
// document from a layer, save, close, bring to the front, open.
#include "color_conversion.h"
#include "event_support.h"
#include "image_files.h"
#include "vocabulary.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace zentavo::host {

namespace {

// A duotone is absent because a class alone cannot describe it: it needs an ink, so it arrives as
// an object and goes through duotoneInkOf. Nullopt lets convertToMode tell an unknown class from a
// conversion the host refuses.
std::optional<ColorMode> modeOfClass(OSType classID) {
    switch (classID) {
    case fourCC("BtmM"):
        return ColorMode::Bitmap;
    case fourCC("Grys"):
        return ColorMode::Grayscale;
    case fourCC("IndC"):
        return ColorMode::Indexed;
    case fourCC("RGBM"):
        return ColorMode::RGB;
    case fourCC("CMYM"):
        return ColorMode::CMYK;
    case fourCC("LbCM"):
        return ColorMode::Lab;
    case fourCC("MltC"):
        return ColorMode::Multichannel;
    default:
        return std::nullopt;
    }
}

// {'T   ': obj('DtnM' {'Inks': [obj('DtnI' {'Nm  ': ..., 'Clr ': obj('Grsc' {'Gry ': ...})})]})}
std::optional<DuotoneInk> duotoneInkOf(const Descriptor& duotone) {
    // The size test stands before items[0], which would read past the end of an empty list. Two or
    // more inks are refused as well, since the conversion takes a single DuotoneInk.
    const Value* inks = duotone.find(fourCC("Inks"), typeValueList);
    if (!inks || inks->list->items.size() != 1 || inks->list->items[0].type != typeObject)
        return std::nullopt;
    const Descriptor* ink = inks->list->items[0].object.get();
    const Value* colour = ink->find(fourCC("Clr "), typeObject);
    // The amount is read only from a 'Grsc' colour. Another colour class leaves gray empty and is
    // turned down by the next test, just as an amount of 120 or -5 is.
    const auto gray = colour && colour->classID == fourCC("Grsc")
                          ? floatOf(colour->object.get(), fourCC("Gry "))
                          : std::nullopt;
    if (!gray || *gray < 0 || *gray > 100)
        return std::nullopt;
    return DuotoneInk{stringOf(ink, kName).value_or("Ink 1"), *gray};
}

// The value comes in three shapes: a bare class, a 'Grys' object with a size ratio, or a 'DtnM'
// object with its ink. Malformed values fail inside their branch as bad descriptors, while a
// well-formed request that the converter refuses leaves done false and is reported at the end with
// the converter's own reason.
SPErr convertToMode(EventCall& call, Document& document, const Value& to) {
    std::string error;
    bool done = false;
    if (to.type == typeType) {
        const auto mode = modeOfClass(to.classID);
        if (!mode)
            return call.fail(kActionBadDescriptor, "'T   ' names no mode the host converts to");
        done = convertMode(document, *mode, error);
    } else if (to.type == typeObject && to.classID == fourCC("Grys")) {
        // A missing ratio counts as 1, so only another explicit value, such as 4, is refused.
        const auto ratio = integerOf(to.object.get(), fourCC("Rt  "));
        if (ratio.value_or(1) != 1)
            return call.fail(kActionCannotDo, "the host converts bitmaps only at size ratio 1");
        done = convertMode(document, ColorMode::Grayscale, error);
    } else if (to.type == typeObject && to.classID == fourCC("DtnM")) {
        const auto ink = duotoneInkOf(*to.object);
        if (!ink)
            return call.fail(kActionBadDescriptor, "the duotone names no single grey ink");
        done = convertToDuotone(document, *ink, error);
    } else {
        return call.fail(kActionBadDescriptor, "'T   ' holds no mode");
    }
    return done ? kSPNoError : call.fail(kActionCannotDo, error);
}

// The document as it would be opened anew, with a history of its own.
std::unique_ptr<Document> freshCopy(const Document& source, const std::string& title,
                                    const std::string& firstState) {
    // The copy brings the source's id along until DocumentModel::add gives it a new one. With the
    // path cleared, a later save must name a file in 'In  ' and cannot fall back to the source's
    // file.
    auto copy = std::make_unique<Document>(source);
    copy->title = title;
    copy->path.clear();
    copy->history = {firstState};
    return copy;
}

// TIFF receives a single layer built by flattened(), which leaves the open document's own layers
// as they are; the other format receives the whole document. The byte order matters only to the
// first and the compatibility flag only to the second.
SPErr writeDocument(EventCall& call, const Document& document, const std::string& path,
                    bool tiff, bool littleEndian, bool maximizeCompatibility) {
    std::string error;
    const bool written = tiff ? writeTiff(document, flattened(document), path,
                                          TiffOptions{littleEndian, false}, error)
                              : writePsd(document, path, maximizeCompatibility, error);
    return written ? kSPNoError : call.fail(kActionCannotDo, error);
}

} // namespace

SPErr convertModeEvent(EventCall& call) {
    Document* document = frontDocument(call);
    if (!document)
        return kActionNoSuchObject;
    const Value* to = call.arguments ? call.arguments->find(kTo) : nullptr;
    const auto depth = integerOf(call.arguments, fourCC("Dpth"));
    if (!to && !depth)
        return call.fail(kActionBadDescriptor, "'CnvM' needs 'T   ' or 'Dpth'");
    // Depth goes before mode, so one event can ask for both: depth 8 with indexed colour first
    // brings a 16-bit document down to the 8 bits that the indexed conversion requires.
    if (depth) {
        std::string error;
        if (!convertDepth(*document, *depth, error))
            return call.fail(kActionCannotDo, error);
    }
    if (to)
        if (const SPErr status = convertToMode(call, *document, *to); status != kSPNoError)
            return status;
    // Reached only when each requested conversion succeeded. When both were asked for, the history
    // entry is named after the depth, for example "16 Bits/Channel".
    call.changed = document;
    call.historyName = depth ? std::to_string(*depth) + " Bits/Channel" : "Convert Mode";
    return kSPNoError;
}

SPErr flattenEvent(EventCall& call) {
    Document* document = frontDocument(call);
    if (!document)
        return kActionNoSuchObject;
    flatten(*document);
    call.changed = document;
    call.historyName = "Flatten Image";
    return kSPNoError;
}

SPErr duplicateDocument(EventCall& call, const Target& target) {
    const Document& source = *target.document;
    const std::string title = stringOf(call.arguments, kName).value_or(source.title + " copy");
    auto copy = freshCopy(source, title, "Duplicate Image");
    // Merging works on the copy before the model takes it over, so the source keeps its layers.
    // Afterwards copy is empty and must not be used.
    if (booleanOf(call.arguments, fourCC("Mrgd")).value_or(false))
        flatten(*copy);
    call.model.add(std::move(copy));
    return kSPNoError;
}

SPErr makeDocumentFromLayer(EventCall& call) {
    const auto kind = argumentTarget(call);
    if (!kind || kind->kind != Target::Kind::DocumentClass)
        return call.fail(kActionBadDescriptor, "'Mk  ' makes documents: 'null' is class 'Dcmn'");
    const auto layer = argumentTarget(call, fourCC("Usng"));
    if (!layer || layer->kind != Target::Kind::Layer)
        return call.fail(kActionNoSuchObject, layer ? "'Usng' names no layer" : call.error);
    const Document& source = *layer->document;
    auto made = freshCopy(source, stringOf(call.arguments, kName).value_or("Untitled-1"),
                          "New Document");
    // Copying the whole source first keeps mode, depth, size and palette, which the layer's
    // samples need to be read correctly. The layer stack is then cut down to the one layer.
    made->layers = {source.layers[size_t(layer->layer)]};
    made->selection.reset();
    made->channels.clear();
    // The copied targets still index the source's stack, so they are reset to the only layer left.
    made->targetOnly(0);
    call.model.add(std::move(made));
    return kSPNoError;
}

SPErr saveEvent(EventCall& call) {
    Document* document = frontDocument(call);
    if (!document)
        return kActionNoSuchObject;
    const Value* as = call.arguments ? call.arguments->find(fourCC("As  "), typeObject) : nullptr;
    const Value* in = call.arguments ? call.arguments->find(fourCC("In  "), typeAlias) : nullptr;
    if (!as || (as->classID != fourCC("TIFF") && as->classID != fourCC("Pht3")))
        return call.fail(kActionBadDescriptor, "'As  ' names neither TIFF nor Photoshop format");
    // Without 'In  ' the document goes back to the file it was last saved to; a document that has
    // no path yet is refused.
    const std::string path = in ? in->text : document->path;
    if (path.empty())
        return call.fail(kActionBadDescriptor, "'In  ' names no file");
    const bool tiff = as->classID == fourCC("TIFF");
    const Value* order = as->object->find(fourCC("BytO"), typeEnumerated);
    // Only an explicit 'Mcnt' gives big-endian output; a missing or different value means
    // little-endian.
    const bool littleEndian = !order || order->enumValue != fourCC("Mcnt");
    const bool maximize =
        booleanOf(as->object.get(), typeIdOf("maximizeCompatibility")).value_or(true);
    if (const SPErr status = writeDocument(call, *document, path, tiff, littleEndian, maximize);
        status != kSPNoError)
        return status;
    // Path and title change only after a successful write, and not when saving a copy, so the
    // document stays tied to its earlier file.
    if (!booleanOf(call.arguments, fourCC("Cpy ")).value_or(false)) {
        document->path = path;
        document->title = fs::path(path).filename().string();
    }
    return kSPNoError;
}

SPErr closeEvent(EventCall& call) {
    Document* document = frontDocument(call);
    if (!document)
        return kActionNoSuchObject;
    const Value* saving = call.arguments ? call.arguments->find(fourCC("Svng"), typeEnumerated)
                                         : nullptr;
    // Only an explicit 'Ys  ' saves; otherwise the document closes with its changes dropped. A
    // failed save returns before the close, so the document stays open.
    if (saving && saving->enumValue == fourCC("Ys  ")) {
        if (document->path.empty())
            return call.fail(kActionCannotDo, "the document was never saved, so it has no file");
        const std::string extension = fs::path(document->path).extension().string();
        const bool tiff = extension == ".tif" || extension == ".tiff";
        if (const SPErr status = writeDocument(call, *document, document->path, tiff, true, true);
            status != kSPNoError)
            return status;
    }
    // This destroys the document, so the pointer must not be used afterwards. The model picks the
    // next front document itself.
    call.model.close(*document);
    return kSPNoError;
}

SPErr selectDocument(EventCall& call, const Target& target) {
    call.model.bringToFront(call.model.indexOf(*target.document));
    return kSPNoError;
}

SPErr openEvent(EventCall& call) {
    if (!call.host.cameraRawOpener())
        return call.fail(kActionCannotDo, "the host opens files only through Camera Raw");
    return call.host.cameraRawOpener()(call);
}

} // namespace zentavo::host
