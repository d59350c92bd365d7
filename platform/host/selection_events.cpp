// Events on the selection, saved channels and the clipboard.
#include "color_conversion.h"
#include "event_support.h"

#include <algorithm>

namespace zentavo::host {

namespace {

// Values at or below zero count as unselected, and a plane without pixels counts as empty.
bool isEmpty(const Plane& plane) {
    return std::all_of(plane.begin(), plane.end(), [](float v) { return v <= 0; });
}

// Ensures that a selection stored through here has at least one pixel above zero, so other code
// can test for its presence alone.
void setOrClear(Document& document, Plane plane) {
    if (isEmpty(plane))
        document.selection.reset(); // nothing selected is no selection
    else
        document.selection = std::move(plane);
}

// Weighs red, green and blue with the Rec. 709 luminance factors. They add up to 1, so white stays
// 1, while pure green gives 0.7152.
Plane brightnessOf(const Document& document, const Layer& pixels) {
    const std::vector<float> rgb = toRgb(document, pixels.colour);
    Plane plane(document.pixelCount());
    for (size_t p = 0; p < plane.size(); ++p)
        plane[p] = 0.2126f * rgb[p * 3] + 0.7152f * rgb[p * 3 + 1] + 0.0722f * rgb[p * 3 + 2];
    return plane;
}

// The values of the channel `target` names, as a selection would take them.
std::optional<Plane> channelValues(EventCall& call, const Target& target) {
    Document& document = *target.document;
    if (target.kind != Target::Kind::Channel) {
        call.error = "the reference names no channel";
        return std::nullopt;
    }
    // With no layer targeted the pointer stays null, and the mask and transparency cases below
    // report an error instead of using whichever layer is active.
    const Layer* layer = document.targets.empty() ? nullptr : document.activeLayer();
    ChannelKind kind = target.channel;
    // The target channel depends on the document's state: it is the layer mask while that is
    // targeted, otherwise the brightness of the flattened image.
    if (kind == ChannelKind::Target && document.targetChannel == TargetChannel::LayerMask)
        kind = ChannelKind::LayerMask;
    switch (kind) {
    case ChannelKind::Saved:
        return document.channels[size_t(target.savedChannel)].values;
    case ChannelKind::Selection:
        // A missing selection reads as all zeros, not as an error; storing that through setOrClear
        // leaves the document without a selection.
        return document.selection ? *document.selection : Plane(document.pixelCount(), 0.0f);
    case ChannelKind::LayerMask:
        if (!layer || !layer->mask) {
            call.error = "the layer has no mask";
            return std::nullopt;
        }
        return *layer->mask;
    case ChannelKind::Transparency:
        if (!layer) {
            call.error = "no layer is the target";
            return std::nullopt;
        }
        return layer->alpha;
    case ChannelKind::Target:
        return brightnessOf(document, flattened(document));
    }
    return std::nullopt;
}

// Where a pasted clip lands: in place when it comes from a canvas of the
// same size, else centred on the selection (or the canvas).
void pastePosition(const Document& document, const Clipboard& clip, int& left, int& top) {
    if (clip.source.width == document.width && clip.source.height == document.height) {
        left = clip.left;
        top = clip.top;
        return;
    }
    int x0 = 0, y0 = 0, x1 = document.width, y1 = document.height;
    if (document.selection) {
        // The box starts inside out so that the first selected pixel sets all four sides. The
        // right and bottom edges are exclusive, hence the x + 1 and y + 1.
        x0 = document.width, y0 = document.height, x1 = 0, y1 = 0;
        for (int y = 0; y < document.height; ++y)
            for (int x = 0; x < document.width; ++x)
                if ((*document.selection)[size_t(y) * size_t(document.width) + size_t(x)] > 0) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y);
                    x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
                }
    }
    // For a region from 10 to 30 and a clip 8 wide, left is (40 - 8) / 2 = 16, with 6 pixels free
    // on either side. A clip larger than the region can give a negative position; pasteEvent skips
    // the pixels that fall outside.
    left = (x0 + x1 - clip.width) / 2;
    top = (y0 + y1 - clip.height) / 2;
}

} // namespace

// Accepts everything, nothing, or a reference to a channel whose values become the selection. The
// change and its history name are recorded only after success, so a failed event leaves the
// document as it was.
SPErr setSelection(EventCall& call, Document& document) {
    const Value* to = call.arguments->find(kTo);
    if (!to)
        return call.fail(kActionBadDescriptor, "'T   ' is missing");
    if (to->type == typeEnumerated && to->enumValue == fourCC("Al  ")) {
        document.selection = Plane(document.pixelCount(), 1.0f);
    } else if (to->type == typeEnumerated && to->enumValue == fourCC("None")) {
        document.selection.reset();
    } else if (to->type == typeObjectSpecifier) {
        const auto source = resolve(call.model, *to->reference, call.error);
        const auto values = source ? channelValues(call, *source) : std::nullopt;
        // The step that failed has already set the error text, so only the code is returned.
        if (!values)
            return kActionNoSuchObject;
        setOrClear(document, *values);
    } else {
        return call.fail(kActionBadDescriptor, "'T   ' names no selection");
    }
    call.changed = &document;
    call.historyName = "Set Selection";
    return kSPNoError;
}

// Combines a channel with the current selection: how is 0 to intersect, 1 to add, and any other
// value subtracts. The result goes to the document that owns the channel.
SPErr combineSelection(EventCall& call, int how) {
    const auto channel = argumentTarget(call);
    const auto values = channel ? channelValues(call, *channel) : std::nullopt;
    if (!values)
        return kActionNoSuchObject;
    // The second operand has to be the selection itself, because that is what gets overwritten.
    const auto with = argumentTarget(call, fourCC("With"));
    if (!with || with->kind != Target::Kind::Channel || with->channel != ChannelKind::Selection)
        return call.fail(kActionBadDescriptor, "'With' names no selection");
    Document& document = *channel->document;
    // Without a selection, intersecting takes the channel as it is.
    Plane current = document.selection ? *document.selection
                                       : Plane(document.pixelCount(), how == 0 ? 1.0f : 0.0f);
    // For a selected value of 0.6 and a channel value of 0.5, intersecting gives 0.5, adding gives
    // 0.6 and subtracting gives 0.6 * 0.5 = 0.3. Starting from zeros, subtraction stays at zero
    // and so ends without a selection.
    for (size_t p = 0; p < current.size(); ++p) {
        const float v = (*values)[p];
        current[p] = how == 0 ? std::min(current[p], v)
                     : how == 1 ? std::max(current[p], v)
                                : current[p] * (1 - v);
    }
    setOrClear(document, std::move(current));
    call.changed = &document;
    call.historyName = how == 0 ? "Intersect Selection" : how == 1 ? "Add to Selection"
                                                                   : "Subtract from Selection";
    return kSPNoError;
}

SPErr saveSelectionToChannel(EventCall& call, Document& document) {
    if (!document.selection)
        return call.fail(kActionCannotDo, "nothing is selected");
    // Without a given name the channel is numbered from the count, so a document with two saved
    // channels gets "Alpha 3".
    const std::string name = stringOf(call.arguments, kName)
                                 .value_or("Alpha " + std::to_string(document.channels.size() + 1));
    document.channels.push_back({name, *document.selection});
    call.changed = &document;
    call.historyName = "Save Selection";
    return kSPNoError;
}

// The channel must be a valid position, as resolve delivers it. Later channels move down by one,
// so positions held from before the call no longer fit them.
SPErr deleteSavedChannel(EventCall& call, Document& document, int channel) {
    document.channels.erase(document.channels.begin() + channel);
    call.changed = &document;
    call.historyName = "Delete Channel";
    return kSPNoError;
}

SPErr copyEvent(EventCall& call) {
    Document* document = frontDocument(call);
    Layer* layer = document ? targetLayer(call, *document) : nullptr;
    if (!layer)
        return kActionNoSuchObject;
    if (!hasPixels(*layer))
        return call.fail(kActionCannotDo, "an adjustment layer has no pixels to copy");
    // Without a selection the whole canvas is copied at full strength.
    const Plane selected =
        document->selection ? *document->selection : Plane(document->pixelCount(), 1.0f);
    int x0 = document->width, y0 = document->height, x1 = 0, y1 = 0;
    for (int y = 0; y < document->height; ++y)
        for (int x = 0; x < document->width; ++x) {
            const size_t p = size_t(y) * size_t(document->width) + size_t(x);
            // A pixel widens the box only if it is both selected and not fully transparent, so the
            // clip is trimmed to visible content.
            if (selected[p] > 0 && layer->alpha[p] > 0)
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1),
                y1 = std::max(y1, y + 1);
        }
    // Both axes are updated together, so checking x alone shows whether any pixel qualified.
    if (x1 <= x0)
        return call.fail(kActionCannotDo, "the selected area is empty");
    Clipboard& clip = call.model.clipboard;
    // The old clip is replaced only after the checks have passed; a copy that fails leaves it
    // available for pasting.
    clip = Clipboard{};
    clip.filled = true;
    clip.left = x0, clip.top = y0, clip.width = x1 - x0, clip.height = y1 - y0;
    // Keeps the document's settings, which pasting needs to convert the colours and to compare
    // canvas sizes, but drops its layers, channels and selection.
    clip.source = *document;
    clip.source.layers.clear();
    clip.source.channels.clear();
    clip.source.selection.reset();
    const size_t channels = size_t(document->channelCount());
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const size_t p = size_t(y) * size_t(document->width) + size_t(x);
            clip.colour.insert(clip.colour.end(), &layer->colour[p * channels],
                               &layer->colour[p * channels] + channels);
            // The selection weakens the alpha, not the colour: alpha 0.8 under a selection of 0.5
            // is stored as 0.4. Unselected pixels inside the box get alpha 0.
            clip.alpha.push_back(layer->alpha[p] * selected[p]);
        }
    return kSPNoError;
}

SPErr pasteEvent(EventCall& call, bool into) {
    Document* document = frontDocument(call);
    if (!document)
        return kActionNoSuchObject;
    const Clipboard& clip = call.model.clipboard;
    if (!clip.filled)
        return call.fail(kActionCannotDo, "the clipboard is empty");
    if (into && !document->selection)
        return call.fail(kActionCannotDo, "pasting into needs a selection");
    int left = 0, top = 0;
    pastePosition(*document, clip, left, top);
    // The colour conversion takes a document, and the clip holds only its own rectangle of pixels,
    // so a copy is given the clip's size. The clipboard keeps the canvas size for later pastes.
    Clipboard shaped = clip;
    shaped.source.width = clip.width;
    shaped.source.height = clip.height;
    // Going through RGB lets a clip from a document in another colour mode fit this one.
    const std::vector<float> colour = fromRgb(*document, toRgb(shaped.source, clip.colour));
    Layer layer = blankLayer(*document, "Layer " + std::to_string(document->layers.size() + 1));
    const size_t channels = size_t(document->channelCount());
    for (int y = 0; y < clip.height; ++y)
        for (int x = 0; x < clip.width; ++x) {
            const int tx = left + x, ty = top + y;
            // Parts of the clip that lie beyond the canvas are dropped.
            if (tx < 0 || ty < 0 || tx >= document->width || ty >= document->height)
                continue;
            const size_t s = size_t(y) * size_t(clip.width) + size_t(x);
            const size_t t = size_t(ty) * size_t(document->width) + size_t(tx);
            std::copy_n(&colour[s * channels], channels, &layer.colour[t * channels]);
            layer.alpha[t] = clip.alpha[s];
        }
    // The selection becomes the new layer's mask, partial values included. This must come before
    // the selection is reset below.
    if (into)
        layer.mask = *document->selection;
    quantize(*document, layer);
    document->selection.reset();
    // The new layer goes directly above the active one. The position is worked out once, before
    // the insertion, and used for all the updates that follow.
    const int position = document->active + 1;
    document->layers.insert(document->layers.begin() + position, std::move(layer));
    document->layerInserted(position);
    document->targetOnly(position);
    call.changed = document;
    call.historyName = into ? "Paste Into" : "Paste";
    return kSPNoError;
}

SPErr purgeEvent(EventCall& call) {
    // The arguments may be absent here, and that is refused like any other item. Both the
    // enumeration's class and its value have to match.
    const Value* item = call.arguments ? call.arguments->find(kNull, typeEnumerated) : nullptr;
    if (!item || item->classID != fourCC("PrgI") || item->enumValue != fourCC("Clpb"))
        return call.fail(kActionCannotDo, "the host purges only the clipboard");
    // An empty clipboard is no longer marked as filled, so the next paste reports it as empty.
    call.model.clipboard = Clipboard{};
    return kSPNoError;
}

} // namespace zentavo::host
