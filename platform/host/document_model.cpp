/*
 * Composes layers, rounds samples to what a document can store, and keeps the open documents with
 * one of them in front. Colour is interleaved, channelCount() floats per pixel, while alpha,
 * masks, selections and saved channels hold one float per pixel. compose() blends without
 * rounding, flattened() lays its result over white and quantizes it, and flatten() puts that in
 * place of the layers. Targets and the active layer are plain indexes, so code that adds or
 * removes layers must report it through layerInserted or layerRemoved.
 */
#include "document_model.h"

#include <algorithm>
#include <cmath>

namespace zentavo::host {

namespace {

struct ModeName {
    ColorMode mode;
    const char* name;
};
// Both lookup directions use this table, so the spelling here is what the JSON loader accepts,
// upper and lower case included.
constexpr ModeName kModeNames[] = {
    {ColorMode::Bitmap, "bitmap"}, {ColorMode::Grayscale, "grayscale"},
    {ColorMode::Indexed, "indexed"}, {ColorMode::RGB, "RGB"},
    {ColorMode::CMYK, "CMYK"}, {ColorMode::Lab, "Lab"},
    {ColorMode::Multichannel, "multichannel"}, {ColorMode::Duotone, "duotone"},
};

struct KindName {
    LayerKind kind;
    const char* name;
};
constexpr KindName kKindNames[] = {
    {LayerKind::Pixel, "pixel"}, {LayerKind::Text, "text"},
    {LayerKind::Adjustment, "adjustment"}, {LayerKind::Fill, "fill"},
    {LayerKind::SmartObject, "smartObject"},
};

// Clamps before rounding, so a value outside 0..1 lands on an end. At 255 levels 0.5 becomes
// 128/255; at 1 level it becomes 1. Levels must not be 0, which roundPlane checks.
float levelsRound(float value, float levels) {
    return std::round(std::clamp(value, 0.0f, 1.0f) * levels) / levels;
}

// With 0 levels the plane is not even clamped, so 32-bit linear light above 1 survives.
void roundPlane(Plane& plane, float levels) {
    if (levels > 0)
        for (float& value : plane)
            value = levelsRound(value, levels);
}

float levelsOf(int depth) {
    switch (depth) {
    case 1:
        return 1;
    case 8:
        return 255;
    case 16:
        return 65535;
    default:
        return 0; // 32-bit floats are kept as they are
    }
}

// Masks and selections of a bitmap document hold 8-bit values.
float maskLevelsOf(int depth) {
    return depth == 1 ? 255 : levelsOf(depth);
}

// Compares squared distances, which order the same as real ones. On a tie the earlier entry stays,
// and an empty palette leaves the colour unchanged. Grey 0.6 is 1.08 from black and 0.48 from
// white, so it turns white.
void nearestPaletteColour(const std::vector<std::array<float, 3>>& palette, float* rgb) {
    if (palette.empty())
        return;
    size_t best = 0;
    float bestDistance = 1e9f;
    for (size_t i = 0; i < palette.size(); ++i) {
        float distance = 0;
        for (int c = 0; c < 3; ++c)
            distance += (palette[i][c] - rgb[c]) * (palette[i][c] - rgb[c]);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    std::copy(palette[best].begin(), palette[best].end(), rgb);
}

} // namespace

const char* modeName(ColorMode mode) {
    for (const ModeName& entry : kModeNames)
        if (entry.mode == mode)
            return entry.name;
    return "?";
}

std::optional<ColorMode> modeFromName(const std::string& name) {
    for (const ModeName& entry : kModeNames)
        if (name == entry.name)
            return entry.mode;
    return std::nullopt;
}

const char* kindName(LayerKind kind) {
    for (const KindName& entry : kKindNames)
        if (entry.kind == kind)
            return entry.name;
    return "?";
}

std::optional<LayerKind> kindFromName(const std::string& name) {
    for (const KindName& entry : kKindNames)
        if (name == entry.name)
            return entry.kind;
    return std::nullopt;
}

// This is the stride of Layer::colour, so changing mode or multichannelCount without rebuilding
// the layers breaks their indexing. Indexed counts 3 because pixels hold the palette colour
// itself, not its number.
int Document::channelCount() const {
    switch (mode) {
    case ColorMode::Indexed:
    case ColorMode::RGB:
    case ColorMode::Lab:
        return 3;
    case ColorMode::CMYK:
        return 4;
    case ColorMode::Multichannel:
        return multichannelCount;
    default:
        return 1;
    }
}

int Document::backgroundIndex() const {
    return !layers.empty() && layers[0].background ? 0 : -1;
}

Layer* Document::activeLayer() {
    return active >= 0 && active < int(layers.size()) ? &layers[size_t(active)] : nullptr;
}

const Layer* Document::activeLayer() const {
    return active >= 0 && active < int(layers.size()) ? &layers[size_t(active)] : nullptr;
}

void Document::targetOnly(int layer) {
    targets = {layer};
    active = layer;
    targetChannel = TargetChannel::Composite;
}

// Call it after the layer has left the stack, since the fallback below counts the layers that
// remain. Removing layer 1 with targets {1, 3} leaves {2}, the old layer 3 at its new place.
void Document::layerRemoved(int layer) {
    std::vector<int> kept;
    for (const int target : targets)
        if (target != layer)
            kept.push_back(target > layer ? target - 1 : target);
    targets = kept;
    // If the removed layer was active, the topmost remaining target takes over; with none left, it
    // is the layer that slid into the gap, or the new top.
    if (active == layer)
        active = targets.empty() ? std::min(layer, int(layers.size()) - 1) : targets.back();
    else if (active > layer)
        --active;
    if (layers.empty())
        active = -1;
}

// Takes the new layer's own index and moves everything at or above it up by one: inserting at 2
// turns targets {1, 2} into {1, 3}. The new layer is not targeted.
void Document::layerInserted(int layer) {
    for (int& target : targets)
        if (target >= layer)
            ++target;
    if (active >= layer)
        ++active;
}

Layer blankLayer(const Document& document, const std::string& name) {
    Layer layer;
    layer.name = name;
    layer.colour.assign(document.pixelCount() * size_t(document.channelCount()), 0.0f);
    layer.alpha.assign(document.pixelCount(), 0.0f);
    return layer;
}

// CMYK stores ink, so white is no ink at all; Lab needs full lightness with a and b at their
// neutral point.
std::vector<float> whiteOf(const Document& document) {
    switch (document.mode) {
    case ColorMode::CMYK:
        return {0, 0, 0, 0};
    case ColorMode::Lab:
        return {1, 128.0f / 255, 128.0f / 255};
    default:
        return std::vector<float>(size_t(document.channelCount()), 1.0f);
    }
}

bool hasPixels(const Layer& layer) {
    return layer.kind != LayerKind::Adjustment;
}

// Blends the visible layers from first to last, bottom to top, onto a transparent start.
// Out-of-range limits are cut to the stack, and an empty range gives a transparent layer.
Layer compose(const Document& document, int first, int last) {
    Layer result = blankLayer(document, "");
    const size_t channels = size_t(document.channelCount());
    for (int index = std::max(first, 0); index <= last && index < int(document.layers.size());
         ++index) {
        const Layer& layer = document.layers[size_t(index)];
        if (!layer.visible)
            continue;
        for (size_t p = 0; p < document.pixelCount(); ++p) {
            const float shown = layer.opacity * (layer.mask ? (*layer.mask)[p] : 1.0f);
            float* target = &result.colour[p * channels];
            // At full strength a sample t becomes 1 - t; at half strength 0.2 becomes 0.2 + 0.6 *
            // 0.5 = 0.5. Alpha stays as it was.
            if (!hasPixels(layer)) { // an adjustment: inverts what lies below
                for (size_t c = 0; c < channels; ++c)
                    target[c] += (1 - 2 * target[c]) * shown;
                continue;
            }
            const float a = layer.alpha[p] * shown;
            const float below = result.alpha[p];
            const float out = a + below * (1 - a);
            // Nothing is visible here yet, and the division below would be by zero.
            if (out <= 0)
                continue;
            // Colour is stored without alpha multiplied in, so the weighted sum is divided by the
            // new alpha. White at 0.5 over opaque black gives (0.5 + 0) / 1 = 0.5.
            for (size_t c = 0; c < channels; ++c)
                target[c] =
                    (layer.colour[p * channels + c] * a + target[c] * below * (1 - a)) / out;
            result.alpha[p] = out;
        }
    }
    return result;
}

Layer flattened(const Document& document) {
    Layer result = compose(document, 0, int(document.layers.size()) - 1);
    const std::vector<float> white = whiteOf(document);
    const size_t channels = white.size();
    for (size_t p = 0; p < document.pixelCount(); ++p) {
        for (size_t c = 0; c < channels; ++c) {
            float& value = result.colour[p * channels + c];
            value = value * result.alpha[p] + white[c] * (1 - result.alpha[p]);
        }
        result.alpha[p] = 1;
    }
    result.name = "Background";
    result.background = true;
    // Blending creates colours in between, so they are rounded again; in an indexed document they
    // snap back to the palette.
    quantize(document, result);
    return result;
}

void flatten(Document& document) {
    // The result must be complete before the layers it reads are cleared.
    Layer background = flattened(document);
    document.layers.clear();
    document.layers.push_back(std::move(background));
    document.targetOnly(0);
}

void quantize(const Document& document, Layer& layer) {
    const float levels = levelsOf(document.depth);
    if (document.mode == ColorMode::Indexed)
        for (size_t p = 0; p + 3 <= layer.colour.size(); p += 3)
            nearestPaletteColour(document.palette, &layer.colour[p]);
    else
        roundPlane(layer.colour, levels);
    roundPlane(layer.alpha, maskLevelsOf(document.depth));
    if (layer.mask)
        roundPlane(*layer.mask, maskLevelsOf(document.depth));
}

void quantize(Document& document) {
    for (Layer& layer : document.layers)
        quantize(document, layer);
    const float levels = maskLevelsOf(document.depth);
    if (document.selection)
        roundPlane(*document.selection, levels);
    for (SavedChannel& channel : document.channels)
        roundPlane(channel.values, levels);
}

Document* DocumentModel::frontDocument() {
    return front >= 0 && front < int(documents.size()) ? documents[size_t(front)].get() : nullptr;
}

// The returned reference stays valid while further documents are added, because the vector moves
// only the owning pointers.
Document& DocumentModel::add(std::unique_ptr<Document> document) {
    document->id = nextId++;
    documents.push_back(std::move(document));
    bringToFront(int(documents.size()) - 1);
    return *documents.back();
}

void DocumentModel::bringToFront(int index) {
    front = index;
    documents[size_t(index)]->activatedAt = ++activations;
}

// Compares addresses, so a copy with equal contents is not found.
int DocumentModel::indexOf(const Document& document) const {
    for (size_t i = 0; i < documents.size(); ++i)
        if (documents[i].get() == &document)
            return int(i);
    return -1;
}

void DocumentModel::close(const Document& document) {
    const int index = indexOf(document);
    if (index < 0)
        return;
    documents.erase(documents.begin() + index);
    // Erasing shifts the indexes, so front is searched anew: the document activated most recently
    // wins, and front stays -1 when none is left. If A, B and C were activated as 1, 3 and 2,
    // closing B brings C forward.
    front = -1;
    for (size_t i = 0; i < documents.size(); ++i)
        if (front < 0 || documents[i]->activatedAt > documents[size_t(front)]->activatedAt)
            front = int(i);
}

} // namespace zentavo::host
