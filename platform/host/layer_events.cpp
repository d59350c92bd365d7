// Events on layers: hide and show, rasterize, merge, delete, rename,
// duplicate into a document, select, and the layer mask.
#include "color_conversion.h"
#include "event_support.h"
#include "vocabulary.h"

#include <algorithm>

namespace zentavo::host {

namespace {

// Looks at the first element only, so the reference must hold at least one.
bool namesTheTarget(const Reference& reference) {
    const ReferenceElement& element = reference.elements.front();
    return element.form == formEnumerated && element.enumValue == fourCC("Trgt");
}

// The layers a list of layer references names; the target layer stands
// for all target layers.
std::optional<std::vector<int>> layersNamed(EventCall& call, Document*& document) {
    std::vector<const Reference*> references;
    const Value* argument = call.arguments ? call.arguments->find(kNull) : nullptr;
    if (argument && argument->type == typeValueList) {
        for (const Value& item : argument->list->items)
            if (item.type == typeObjectSpecifier)
                references.push_back(item.reference.get());
    } else if (argument && argument->type == typeObjectSpecifier) {
        references.push_back(argument->reference.get());
    }
    // A missing argument, one of another type and a list without references all end here; list
    // items that are no references were skipped silently.
    if (references.empty()) {
        call.error = "the descriptor names no layer";
        return std::nullopt;
    }
    std::vector<int> layers;
    for (const Reference* reference : references) {
        const auto target = resolve(call.model, *reference, call.error);
        if (!target || target->kind != Target::Kind::Layer) {
            // resolve is handed call.error for its own failures; the message is set here only when
            // it found something other than a layer.
            if (target)
                call.error = "the reference names no layer";
            return std::nullopt;
        }
        document = target->document;
        if (namesTheTarget(*reference)) {
            if (document->targets.empty()) {
                call.error = "no layer is the target";
                return std::nullopt;
            }
            // One reference can add several layers here. The result follows the order of the
            // references and may hold a layer twice, so a caller must not take it as sorted or
            // unique.
            layers.insert(layers.end(), document->targets.begin(), document->targets.end());
        } else {
            layers.push_back(target->layer);
        }
    }
    return layers;
}

// The layers `indices` (ascending) composed into one, in their own stack.
Layer composeLayers(const Document& document, const std::vector<int>& indices) {
    // Works on a copy, so the document's size and mode carry over while its real stack stays
    // untouched. For the indices {1, 3} the copy holds two layers and compose is given 0 and 1.
    Document stack = document;
    stack.layers.clear();
    for (const int index : indices)
        stack.layers.push_back(document.layers[size_t(index)]);
    Layer merged = compose(stack, 0, int(stack.layers.size()) - 1);
    quantize(document, merged);
    return merged;
}

// Replaces the layers `indices` by `merged`, which takes the place of the
// highest of them and the name and background state given.
void replaceByMerged(Document& document, const std::vector<int>& indices, Layer merged) {
    // `indices` must be ascending and not empty. The merged layer goes in first, while `top` is
    // still valid; the others are then erased from high to low, so that each erase leaves the
    // smaller indices correct.
    const int top = indices.back();
    document.layers[size_t(top)] = std::move(merged);
    for (auto index = indices.rbegin() + 1; index != indices.rend(); ++index) {
        document.layers.erase(document.layers.begin() + *index);
        document.layerRemoved(*index);
    }
    // Each erased layer lay below the merged one and lowers it by one place: for {1, 3, 4} it is
    // stored at 4 and ends at 4 - 3 + 1 = 2.
    const int position = top - int(indices.size()) + 1;
    document.targetOnly(position);
}

} // namespace

SPErr hideOrShow(EventCall& call, bool hide) {
    Document* document = nullptr;
    const auto layers = layersNamed(call, document);
    // layersNamed has already left its reason in call.error, so the code alone is enough.
    if (!layers)
        return kActionNoSuchObject;
    for (const int layer : *layers)
        document->layers[size_t(layer)].visible = !hide;
    call.changed = document;
    call.historyName = hide ? "Hide Layer" : "Show Layer";
    return kSPNoError;
}

SPErr rasterizeLayer(EventCall& call) {
    const auto target = argumentTarget(call);
    // A target of the wrong kind gets its own message; without a target, whatever call.error holds
    // is passed on.
    if (!target || target->kind != Target::Kind::Layer)
        return call.fail(kActionNoSuchObject, target ? "the reference names no layer" : call.error);
    Layer& layer = target->document->layers[size_t(target->layer)];
    const Value* what = call.arguments->find(fourCC("What"), typeEnumerated);
    // The limit to smart objects applies only when the argument says "placed"; otherwise text,
    // fill and smart object layers are all accepted.
    const bool onlySmartObjects = what && what->enumValue == typeIdOf("placed");
    if (onlySmartObjects && layer.kind != LayerKind::SmartObject)
        return call.fail(kActionCannotDo, "the layer is no smart object");
    if (layer.kind == LayerKind::Pixel || layer.kind == LayerKind::Adjustment)
        return call.fail(kActionCannotDo, "the layer has nothing to rasterize");
    // Colour and alpha stay as they are: rasterizing changes the kind and drops the embedded file
    // and the text, which can then no longer be read as properties.
    layer.kind = LayerKind::Pixel;
    layer.embeddedFile.clear();
    layer.text.clear();
    call.changed = target->document;
    call.historyName = "Rasterize Layer";
    return kSPNoError;
}

// Merges all target layers when `selectedFirst` is set and there are at least two; in every other
// case the active layer is merged into the one below it.
SPErr mergeLayers(EventCall& call, bool selectedFirst) {
    Document* document = frontDocument(call);
    if (!document)
        return kActionNoSuchObject;
    if (selectedFirst && document->targets.size() >= 2) {
        // A copy of the targets, because replaceByMerged changes the document's targets while it
        // works from these indices. They must be ascending, as front and back are taken for the
        // lowest and highest layer.
        std::vector<int> indices = document->targets;
        Layer merged = composeLayers(*document, indices);
        const Layer& top = document->layers[size_t(indices.back())];
        // The name comes from the highest layer and the background state from the lowest. Both are
        // read before replaceByMerged overwrites or erases those layers.
        merged.name = top.name;
        merged.background = document->layers[size_t(indices.front())].background;
        replaceByMerged(*document, indices, std::move(merged));
        call.changed = document;
        call.historyName = "Merge Layers";
        return kSPNoError;
    }
    Layer* upper = targetLayer(call, *document);
    if (!upper)
        return kActionNoSuchObject;
    const int index = document->active;
    // Index 0 is the bottom of the stack; without this check index - 1 would reach outside the
    // layers.
    if (index == 0)
        return call.fail(kActionCannotDo, "there is no layer below to merge down into");
    const Layer& lower = document->layers[size_t(index - 1)];
    if (!upper->visible || !lower.visible)
        return call.fail(kActionCannotDo, "a hidden layer cannot be merged down");
    Layer merged = composeLayers(*document, {index - 1, index});
    // Unlike the merge of several targets, this keeps the lower layer's name. With the active
    // layer at 3, layers 2 and 3 are replaced by one at 2.
    merged.name = lower.name;
    merged.background = lower.background;
    replaceByMerged(*document, {index - 1, index}, std::move(merged));
    call.changed = document;
    call.historyName = "Merge Down";
    return kSPNoError;
}

SPErr deleteLayer(EventCall& call, const Target& target) {
    Document& document = *target.document;
    if (document.layers.size() < 2)
        return call.fail(kActionCannotDo, "a document keeps at least one layer");
    document.layers.erase(document.layers.begin() + target.layer);
    document.layerRemoved(target.layer);
    // With no target left, the layer that moved into the gap becomes the target, or the new top
    // one if the highest was deleted: of three layers, deleting 2 gives min(2, 1) = 1.
    if (document.targets.empty())
        document.targetOnly(std::min(target.layer, int(document.layers.size()) - 1));
    call.changed = &document;
    call.historyName = "Delete Layer";
    return kSPNoError;
}

SPErr renameLayer(EventCall& call, const Target& target) {
    const Value* to = call.arguments->find(kTo, typeObject);
    // A missing object, one of another class and one without a name all fail alike, before the
    // layer is touched.
    const auto name = to && to->classID == fourCC("Lyr ") ? stringOf(to->object.get(), kName)
                                                          : std::nullopt;
    if (!name)
        return call.fail(kActionBadDescriptor, "'T   ' holds no layer object with a name");
    Layer& layer = target.document->layers[size_t(target.layer)];
    layer.name = *name;
    layer.background = false; // a named background is a layer like the others
    call.changed = target.document;
    call.historyName = "Layer Properties";
    return kSPNoError;
}

SPErr duplicateLayerInto(EventCall& call, const Target& source) {
    Document* destination = source.document;
    // Without a destination argument the copy stays in the source's own document.
    if (call.arguments->find(kTo)) {
        const auto to = argumentTarget(call, kTo);
        if (!to || to->kind != Target::Kind::Document)
            return call.fail(kActionNoSuchObject, to ? "'T   ' names no document" : call.error);
        destination = to->document;
    }
    const Document& from = *source.document;
    const Layer& original = from.layers[size_t(source.layer)];
    // A name in the arguments wins over the original's. The background state is not carried over
    // from the original.
    Layer copy = blankLayer(*destination, stringOf(call.arguments, kName).value_or(original.name));
    copy.kind = original.kind;
    copy.visible = original.visible;
    copy.opacity = original.opacity;
    copy.text = original.text;
    copy.embeddedFile = original.embeddedFile;
    // Another document's layer lands centred and in that document's colours.
    const std::vector<float> colour = fromRgb(*destination, toRgb(from, original.colour));
    // Half the difference in size centres the layer, and a negative offset crops it: from width
    // 100 into 60, dx is -20 and source columns 20 to 79 are kept.
    const int dx = (destination->width - from.width) / 2, dy = (destination->height - from.height) / 2;
    const size_t channels = size_t(destination->channelCount());
    // The mask starts at zero, which is what remains wherever the source does not reach.
    if (original.mask)
        copy.mask = Plane(destination->pixelCount(), 0.0f);
    for (int y = 0; y < from.height; ++y)
        for (int x = 0; x < from.width; ++x) {
            const int tx = x + dx, ty = y + dy;
            if (tx < 0 || ty < 0 || tx >= destination->width || ty >= destination->height)
                continue;
            // The two documents can differ in width, so each side needs its own row length. The
            // colours are already converted, so both sides use the destination's channel count.
            const size_t s = size_t(y) * size_t(from.width) + size_t(x);
            const size_t t = size_t(ty) * size_t(destination->width) + size_t(tx);
            std::copy_n(&colour[s * channels], channels, &copy.colour[t * channels]);
            copy.alpha[t] = original.alpha[s];
            if (original.mask)
                (*copy.mask)[t] = (*original.mask)[s];
        }
    quantize(*destination, copy);
    // The copy goes directly above the destination's active layer, wherever the source layer lies:
    // with 1 active it lands at 2.
    const int position = destination->active + 1;
    // Within a single document this insert can move the layers in memory, so `original` must not
    // be used after it.
    destination->layers.insert(destination->layers.begin() + position, std::move(copy));
    destination->layerInserted(position);
    destination->targetOnly(position);
    call.changed = destination;
    call.historyName = "Duplicate Layer";
    return kSPNoError;
}

SPErr selectLayerMask(EventCall& call) {
    Document* document = frontDocument(call);
    Layer* layer = document ? targetLayer(call, *document) : nullptr;
    if (!layer)
        return kActionNoSuchObject;
    if (!layer->mask)
        return call.fail(kActionNoSuchObject, "the layer has no mask");
    // Unlike the edits, this leaves call.changed and call.historyName alone.
    document->targetChannel = TargetChannel::LayerMask;
    return kSPNoError;
}

SPErr deleteLayerMask(EventCall& call, Document& document) {
    Layer* layer = targetLayer(call, document);
    if (!layer)
        return kActionNoSuchObject;
    if (!layer->mask)
        return call.fail(kActionNoSuchObject, "the layer has no mask");
    layer->mask.reset();
    // The target channel must not stay on a mask that is gone, or a read of the target channel
    // would still be answered with "Mask".
    document.targetChannel = TargetChannel::Composite;
    call.changed = &document;
    call.historyName = "Delete Layer Mask";
    return kSPNoError;
}

SPErr selectLayer(EventCall& call, const Target& layer) {
    (void)call;
    layer.document->targetOnly(layer.layer);
    return kSPNoError;
}

} // namespace zentavo::host
