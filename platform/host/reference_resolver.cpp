/*
 * Walks a reference from its last element to its first, carrying one Target that each element
 * narrows: a document, then a layer or channel in it, then perhaps a property. The layer and
 * channel steps dereference the target's document, so needsDocument has to run before them to fill
 * it in. The first element that fails ends the walk with a reason in the error text, and the
 * partly filled Target is dropped.
 */
#include "reference_resolver.h"

namespace zentavo::host {

namespace {

constexpr OSType kApplication = fourCC("capp");
constexpr OSType kDocument = fourCC("Dcmn");
constexpr OSType kLayer = fourCC("Lyr ");
constexpr OSType kBackgroundLayer = fourCC("BckL");
constexpr OSType kChannel = fourCC("Chnl");
constexpr OSType kTarget = fourCC("Trgt");
constexpr OSType kFirst = fourCC("Frst");
constexpr OSType kMask = fourCC("Msk ");
constexpr OSType kTransparency = fourCC("Trsp");
constexpr OSType kSelection = fourCC("fsel");

// Turns the element's form into a position in the document list, so that one range check serves
// the forms that pick a document. The position starts at -1, which makes an unsupported form or
// enumerated value end as "no such document".
bool resolveDocument(DocumentModel& model, const ReferenceElement& element, Target& target,
                     std::string& error) {
    const int count = int(model.documents.size());
    int index = -1;
    switch (element.form) {
    // The class form names documents as a class, not an open one, so it succeeds even when none is
    // open and sets no document pointer.
    case formClass:
        target.kind = Target::Kind::DocumentClass;
        return true;
    case formEnumerated:
        if (element.enumValue == kTarget || element.enumValue == kFirst)
            index = model.front;
        break;
    case formIndex:
        // Index references count from 1: index 1 is documents[0], while index 0 becomes -1 and is
        // refused below.
        index = int(element.index) - 1;
        break;
    case formOffset:
        // Without the test for a front document, an offset of 1 from a front of -1 would give 0
        // and wrongly name the first document.
        index = model.front < 0 ? -1 : model.front + element.offset;
        break;
    case formName:
        // The search stops at the first match, so of several documents with the same title the
        // earliest in the list is taken.
        for (int i = 0; i < count && index < 0; ++i)
            if (model.documents[size_t(i)]->title == element.name)
                index = i;
        break;
    default:
        break;
    }
    if (index < 0 || index >= count) {
        error = "no such document";
        return false;
    }
    target.kind = Target::Kind::Document;
    // The target only borrows the pointer; it is good for as long as the model keeps that
    // document.
    target.document = model.documents[size_t(index)].get();
    return true;
}

// Needs target.document to be set. The kind and layer are written only once a layer is found.
bool resolveLayer(const ReferenceElement& element, Target& target, std::string& error) {
    Document& document = *target.document;
    int layer = -1;
    // The class decides before the form does, so a background layer element works with any form.
    // In the search by name further down, the loop runs from the highest position, so the
    // uppermost of several layers with one name wins.
    if (element.desiredClass == kBackgroundLayer)
        layer = document.backgroundIndex();
    else if (element.form == formEnumerated && element.enumValue == kTarget)
        layer = document.active;
    else if (element.form == formIndex)
        layer = layerFromIndex(document, element.index);
    else if (element.form == formName)
        for (int i = int(document.layers.size()) - 1; i >= 0 && layer < 0; --i)
            if (document.layers[size_t(i)].name == element.name)
                layer = i;
    // Catches a missing background, an index past the top and a name without a match, which all
    // arrive here as a position out of range.
    if (layer < 0 || layer >= int(document.layers.size())) {
        error = element.desiredClass == kBackgroundLayer ? "the document has no background layer"
                                                          : "no such layer";
        return false;
    }
    target.kind = Target::Kind::Layer;
    target.layer = layer;
    return true;
}

bool resolveChannel(const ReferenceElement& element, Target& target, std::string& error) {
    target.kind = Target::Kind::Channel;
    // The selection is addressed as a property of the channel class, not as an enumerated value.
    if (element.form == formProperty && element.key == kSelection) {
        target.channel = ChannelKind::Selection;
        return true;
    }
    if (element.form == formEnumerated) {
        // These branches only record which channel is meant. Whether the layer has a mask, for
        // instance, is found out when the values are read.
        if (element.enumValue == kTarget)
            target.channel = ChannelKind::Target;
        else if (element.enumValue == kMask)
            target.channel = ChannelKind::LayerMask;
        else if (element.enumValue == kTransparency)
            target.channel = ChannelKind::Transparency;
        else {
            error = "no such channel";
            return false;
        }
        return true;
    }
    if (element.form == formName) {
        const auto& channels = target.document->channels;
        for (size_t i = 0; i < channels.size(); ++i)
            if (channels[i].name == element.name) {
                target.channel = ChannelKind::Saved;
                // Stored as a position, so it holds only until channels are inserted or removed
                // before it.
                target.savedChannel = int(i);
                return true;
            }
        error = "no channel named \"" + element.name + "\"";
        return false;
    }
    error = "no such channel";
    return false;
}

// Keeps a document that an outer element has named and falls back to the front one otherwise.
bool needsDocument(Target& target, DocumentModel& model, std::string& error) {
    if (target.document)
        return true;
    target.document = model.frontDocument();
    if (!target.document)
        error = "no document is open";
    return target.document != nullptr;
}

} // namespace

// Index 3 is position 3 with a background and position 2 without. The result is not range checked:
// index 0 without a background gives -1, which the caller must refuse.
int layerFromIndex(const Document& document, uint32_t index) {
    return document.backgroundIndex() >= 0 ? int(index) : int(index) - 1;
}

// The inverse of layerFromIndex: position 2 becomes index 2 with a background and index 3 without.
uint32_t indexOfLayer(const Document& document, int layer) {
    return uint32_t(document.backgroundIndex() >= 0 ? layer : layer + 1);
}

std::optional<Target> resolve(DocumentModel& model, const Reference& reference,
                              std::string& error) {
    Target target;
    if (reference.elements.empty()) {
        error = "an empty reference";
        return std::nullopt;
    }
    // The decrement sits in the condition because k is unsigned: two elements are visited as 1,
    // then 0, and the loop ends without k passing below zero inside the body.
    for (size_t k = reference.elements.size(); k-- > 0;) {
        const ReferenceElement& element = reference.elements[k];
        const bool innermost = k == 0;
        const OSType desired = element.desiredClass;
        bool ok = true;
        if (desired == kApplication) {
            // Naming the application starts afresh, discarding what outer elements had set.
            target = Target{};
        } else if (desired == kDocument && element.form != formProperty) {
            ok = resolveDocument(model, element, target, error);
        } else if ((desired == kLayer && element.form != formProperty) ||
                   desired == kBackgroundLayer) {
            ok = needsDocument(target, model, error) && resolveLayer(element, target, error);
            // A background layer element in property form names both the layer and its property,
            // so the key is kept here and no separate property element is needed.
            if (ok && element.form == formProperty)
                target.property = element.key;
        } else if (desired == kChannel) {
            // Tested ahead of the general property branch, so that the selection, which comes in
            // property form, is resolved as a channel.
            ok = needsDocument(target, model, error) && resolveChannel(element, target, error);
        } else if (element.form == formProperty && innermost) {
            target.property = element.key; // a property of the object named by the rest
        } else {
            // A property element that is not the innermost also ends here, since nothing can be
            // contained in a property.
            error = "the reference names nothing the host has";
            ok = false;
        }
        if (!ok)
            return std::nullopt;
    }
    return target;
}

} // namespace zentavo::host
