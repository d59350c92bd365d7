// Reads of the host's objects: the application, documents, layers and
// channels, each as a descriptor of its properties. A property an object
// does not have (a pixel layer's text, a document's selection when nothing
// is selected) cannot be read.
#include "action_host.h"
#include "reference_resolver.h"
#include "vocabulary.h"

#include <algorithm>
#include <cmath>

namespace zentavo::host {

namespace {

OSType modeCode(ColorMode mode) {
    switch (mode) {
    case ColorMode::Bitmap:
        return fourCC("BtmM");
    case ColorMode::Grayscale:
        return fourCC("Grys");
    case ColorMode::Indexed:
        return fourCC("IndC");
    case ColorMode::RGB:
        return fourCC("RGBM");
    case ColorMode::CMYK:
        return fourCC("CMYM");
    case ColorMode::Lab:
        return fourCC("LbCM");
    case ColorMode::Multichannel:
        return fourCC("MltC");
    case ColorMode::Duotone:
        return fourCC("DtnM");
    }
    // The switch has no default, so 0 is returned only for a value outside the modes listed.
    return 0;
}

// The bounds of the non-zero part of a plane; false when it is all zero.
bool boundsOf(const Plane& plane, int width, int height, int bounds[4]) {
    // The limits start inside out, so the first non-zero sample sets all four, and a `right` still
    // at -1 means that none was found.
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (plane[size_t(y) * size_t(width) + size_t(x)] > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return false;
    // The order is top, left, bottom, right, with the last two one past the end: a single sample
    // at x 3, y 5 gives 5, 3, 6, 4. `bounds` is left unset when the result is false.
    bounds[0] = top;
    bounds[1] = left;
    bounds[2] = bottom + 1;
    bounds[3] = right + 1;
    return true;
}

// Expects the four values in the order boundsOf writes them.
Value rectangle(const int bounds[4]) {
    Descriptor rect;
    rect.put(fourCC("Top "), Value::ofInteger(bounds[0]));
    rect.put(fourCC("Left"), Value::ofInteger(bounds[1]));
    rect.put(fourCC("Btom"), Value::ofInteger(bounds[2]));
    rect.put(fourCC("Rght"), Value::ofInteger(bounds[3]));
    return Value::ofObject(fourCC("Rctn"), std::move(rect));
}

Descriptor applicationProperties(const DocumentModel& model) {
    Descriptor properties;
    properties.put(fourCC("NmbD"), Value::ofInteger(int32_t(model.documents.size())));
    return properties;
}

Descriptor documentProperties(const DocumentModel& model, const Document& document) {
    Descriptor properties;
    const int background = document.backgroundIndex() >= 0 ? 1 : 0;
    properties.put(fourCC("Ttl "), Value::ofString(document.title));
    // Item indices count from 1, so position 0 in the model reads as 1.
    properties.put(fourCC("ItmI"), Value::ofInteger(model.indexOf(document) + 1));
    properties.put(typeIdOf("documentID"), Value::ofInteger(document.id));
    properties.put(fourCC("Md  "), Value::ofEnumerated(fourCC("Md  "), modeCode(document.mode)));
    properties.put(fourCC("Dpth"), Value::ofInteger(document.depth));
    properties.put(fourCC("Wdth"), Value::ofInteger(document.width));
    properties.put(fourCC("Hght"), Value::ofInteger(document.height));
    // The background is not counted: three layers of which one is the background read as 2.
    properties.put(fourCC("NmbL"), Value::ofInteger(int32_t(document.layers.size()) - background));
    List targets;
    // Each target becomes a reference of its own, holding the index from indexOfLayer and not the
    // raw stack position. With no target the property is still there, as an empty list.
    for (const int layer : document.targets) {
        Reference reference;
        ReferenceElement element;
        element.form = formIndex;
        element.desiredClass = fourCC("Lyr ");
        element.index = indexOfLayer(document, layer);
        reference.elements.push_back(element);
        targets.items.push_back(Value::ofReference(std::move(reference)));
    }
    properties.put(typeIdOf("targetLayers"), Value::ofList(std::move(targets)));
    int bounds[4];
    // A selection that is zero everywhere counts as none, and the property is left out. boundsOf
    // must come last in the condition, as it reads the selection and fills `bounds`.
    if (document.selection &&
        boundsOf(*document.selection, document.width, document.height, bounds))
        properties.put(fourCC("fsel"), rectangle(bounds));
    return properties;
}

Descriptor layerProperties(const Document& document, int index) {
    const Layer& layer = document.layers[size_t(index)];
    Descriptor properties;
    properties.put(fourCC("Nm  "), Value::ofString(layer.name));
    properties.put(fourCC("ItmI"), Value::ofInteger(document.itemIndexOf(index)));
    properties.put(fourCC("Vsbl"), Value::ofBoolean(layer.visible));
    properties.put(fourCC("Bckg"), Value::ofBoolean(layer.background));
    // Opacity is kept as a fraction and read as a rounded percentage: 0.5 gives 50, 0.333 gives
    // 33.
    properties.put(fourCC("Opct"), Value::ofInteger(int32_t(std::lround(layer.opacity * 100))));
    properties.put(typeIdOf("hasUserMask"), Value::ofBoolean(layer.mask.has_value()));
    // Properties that belong to one kind are added only for that kind; asking any other layer for
    // them makes getProperties fail with kActionNoSuchProperty.
    if (layer.kind == LayerKind::Text) {
        Descriptor text;
        text.put(fourCC("Txt "), Value::ofString(layer.text));
        properties.put(fourCC("Txt "), Value::ofObject(fourCC("TxLr"), std::move(text)));
    }
    if (layer.kind == LayerKind::SmartObject) {
        Descriptor smart;
        smart.put(typeIdOf("fileReference"), Value::ofString(layer.embeddedFile));
        properties.put(typeIdOf("smartObject"),
                       Value::ofObject(typeIdOf("smartObject"), std::move(smart)));
    }
    if (layer.kind == LayerKind::Adjustment || layer.kind == LayerKind::Fill) {
        List adjustments;
        // The list holds one empty object whose class alone tells a fill from an adjustment; every
        // adjustment layer reads the same.
        adjustments.items.push_back(Value::ofObject(
            layer.kind == LayerKind::Fill ? fourCC("SoCo") : fourCC("Invr"), Descriptor{}));
        properties.put(fourCC("Adjs"), Value::ofList(std::move(adjustments)));
    }
    int bounds[4];
    // The bounds follow the layer's own alpha, whatever its mask or visibility. A fully
    // transparent layer has no bounds property.
    if (boundsOf(layer.alpha, document.width, document.height, bounds))
        properties.put(fourCC("Bnds"), rectangle(bounds));
    return properties;
}

SPErr channelProperties(EventCall& call, const Target& target, Descriptor& properties) {
    const Document& document = *target.document;
    switch (target.channel) {
    case ChannelKind::Selection: {
        int bounds[4];
        // Here an absent or all-zero selection is an error, while documentProperties just leaves
        // the property out.
        if (!document.selection ||
            !boundsOf(*document.selection, document.width, document.height, bounds))
            return call.fail(kActionNoSuchProperty, "nothing is selected");
        properties.put(fourCC("fsel"), rectangle(bounds));
        return kSPNoError;
    }
    case ChannelKind::Saved:
        properties.put(fourCC("Nm  "),
                       Value::ofString(document.channels[size_t(target.savedChannel)].name));
        return kSPNoError;
    case ChannelKind::LayerMask: {
        // The mask is looked up on the document's active layer; target.layer is not consulted.
        const Layer* layer = document.activeLayer();
        if (!layer || !layer->mask)
            return call.fail(kActionNoSuchObject, "the layer has no mask");
        properties.put(fourCC("Nm  "), Value::ofString(layer->name + " Mask"));
        return kSPNoError;
    }
    default:
        // "Mask" needs both conditions: the reference asks for the target channel, and the
        // document's target is the layer mask, as selectLayerMask leaves it. Anything else that
        // gets here reads as "Composite".
        properties.put(fourCC("Nm  "), Value::ofString(target.channel == ChannelKind::Target &&
                                                               document.targetChannel ==
                                                                   TargetChannel::LayerMask
                                                           ? "Mask"
                                                           : "Composite"));
        return kSPNoError;
    }
}

} // namespace

// Builds the full descriptor of the object first and then, if the reference names a property,
// picks that one out. Each kind thus has a single list of properties for both sorts of read, and
// `result` is written only on success.
SPErr getProperties(EventCall& call, const Reference& reference, Descriptor& result) {
    auto target = resolve(call.model, reference, call.error);
    if (!target)
        return kActionNoSuchObject;
    Descriptor properties;
    switch (target->kind) {
    case Target::Kind::Application:
        properties = applicationProperties(call.model);
        break;
    case Target::Kind::Document:
        properties = documentProperties(call.model, *target->document);
        break;
    case Target::Kind::Layer:
        properties = layerProperties(*target->document, target->layer);
        break;
    case Target::Kind::Channel:
        // channelProperties can fail after the target was resolved, for instance when nothing is
        // selected, so its status goes straight back to the caller.
        if (const SPErr status = channelProperties(call, *target, properties); status != kSPNoError)
            return status;
        break;
    case Target::Kind::DocumentClass:
        return call.fail(kActionNoSuchObject, "a class names no object to read");
    }
    if (!target->property) {
        result = std::move(properties);
        return kSPNoError;
    }
    // `value` points into `properties`, which must therefore stay in place until the copy below is
    // made.
    const Value* value = properties.find(*target->property);
    if (!value)
        return call.fail(kActionNoSuchProperty,
                         "the object has no property " + describeId(*target->property));
    // Emptied first, so that the caller gets the one property asked for and nothing it had in the
    // descriptor before.
    result = Descriptor{};
    result.put(*target->property, *value);
    return kSPNoError;
}

} // namespace zentavo::host
