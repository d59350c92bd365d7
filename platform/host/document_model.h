// The host's open documents: layers with real pixels, masks, the selection,
// saved channels, the clipboard and the history.
//
// Every plane covers the whole canvas, row by row. Samples are floats from 0
// to 1 in the document's channels, rounded to what the document's depth can
// hold after every change: grey, bitmap, duotone and multichannel channels
// are brightness (1 white); RGB is sRGB; CMYK channels are ink (0 none); Lab
// is L/100, (a+128)/255, (b+128)/255; indexed documents keep RGB samples,
// each one a colour of the palette. 32-bit documents hold linear light.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zentavo::host {

enum class ColorMode { Bitmap, Grayscale, Indexed, RGB, CMYK, Lab, Multichannel, Duotone };
enum class LayerKind { Pixel, Text, Adjustment, Fill, SmartObject };

const char* modeName(ColorMode mode); // "RGB", "grayscale", ...
std::optional<ColorMode> modeFromName(const std::string& name);
const char* kindName(LayerKind kind); // "pixel", "text", "adjustment", "fill", "smartObject"
std::optional<LayerKind> kindFromName(const std::string& name);

using Plane = std::vector<float>; // one value per pixel, 0..1

struct Layer {
    std::string name;
    LayerKind kind = LayerKind::Pixel;
    bool visible = true;
    bool background = false;
    float opacity = 1; // 0..1
    std::vector<float> colour; // interleaved, the document's channels
    Plane alpha;               // transparency; all 1 on the background
    std::optional<Plane> mask; // the user mask, 1 shows the layer
    std::string text;          // text layers
    std::string embeddedFile;  // smart objects: the file they hold
};

struct SavedChannel {
    std::string name;
    Plane values;
};

struct DuotoneInk {
    std::string name = "Black";
    double gray = 100; // the ink's darkness in percent
};

enum class TargetChannel { Composite, LayerMask };

struct Document {
    int id = 0; // unique while the host runs
    int activatedAt = 0; // when it last came to the front
    std::string title;
    std::string path; // the file it was last saved to, empty when never saved
    ColorMode mode = ColorMode::RGB;
    int depth = 8; // 1 (bitmap), 8, 16 or 32
    int width = 0, height = 0;
    int multichannelCount = 0; // channels of a multichannel document
    std::vector<std::array<float, 3>> palette; // indexed documents
    DuotoneInk ink;                             // duotone documents
    std::vector<Layer> layers;                  // bottom to top
    std::vector<int> targets;                   // target layers, indices into layers, ascending
    int active = -1; // the layer whose properties are read: the top target, or the last one
    TargetChannel targetChannel = TargetChannel::Composite;
    std::optional<Plane> selection;
    std::vector<SavedChannel> channels;
    std::vector<std::string> history; // state names, oldest first

    int channelCount() const;
    size_t pixelCount() const { return size_t(width) * size_t(height); }
    int backgroundIndex() const; // -1 when there is none
    // Item index (1-based from the bottom, background included) and back.
    int itemIndexOf(int layer) const { return layer + 1; }
    Layer* activeLayer();
    const Layer* activeLayer() const;
    // Makes `layer` the only target layer.
    void targetOnly(int layer);
    // Keeps targets and the active layer valid after layers were removed or inserted.
    void layerRemoved(int layer);
    void layerInserted(int layer);
};

// A new layer of the canvas of `document`, fully transparent.
Layer blankLayer(const Document& document, const std::string& name);
// The colour of white (or no ink) in each channel of the document's mode.
std::vector<float> whiteOf(const Document& document);

// The layer's colour as the document shows it: adjustment layers have none
// of their own.
bool hasPixels(const Layer& layer);
// Visible layers from `first` to `last` composed over transparency, as one
// layer (colour and alpha); masks, opacity and adjustments applied.
Layer compose(const Document& document, int first, int last);
// Flattened over white: the picture the document shows.
Layer flattened(const Document& document);
// Replaces all layers by the one background layer of the flattened image.
void flatten(Document& document);
// Rounds every sample of every layer (and the selection, masks and
// channels) to what the document's depth and mode can hold.
void quantize(Document& document);
void quantize(const Document& document, Layer& layer);

struct Clipboard {
    bool filled = false;
    int left = 0, top = 0, width = 0, height = 0; // where it was cut from
    Document source; // the mode, depth and canvas size it came from; no layers
    std::vector<float> colour; // width x height in the source's channels
    Plane alpha;
};

struct DocumentModel {
    std::vector<std::unique_ptr<Document>> documents; // in the order of their item index
    int front = -1;                                   // index into documents
    Clipboard clipboard;
    int nextId = 1;
    int activations = 0;

    Document* frontDocument();
    Document& add(std::unique_ptr<Document> document); // becomes the front document
    void bringToFront(int index);
    // The document that was in front before it comes to the front.
    void close(const Document& document);
    int indexOf(const Document& document) const;
};

} // namespace zentavo::host
