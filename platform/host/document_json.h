// Documents described in JSON, opened as the host's documents. The file
// holds the front document; "furtherDocuments" lists documents opened
// before it. Each document:
//
//   {"title": "Photo.psd", "mode": "RGB", "depth": 8, "width": 64, "height": 48,
//    "layers": [ {"name": "Background", "background": true, "fill": [200, 120, 40]},
//                {"name": "Layer 1", "image": "layer.png", "mask": {"rect": [8, 8, 32, 24]}},
//                {"name": "Title", "kind": "text", "text": "Hello", "fill": [0, 0, 0],
//                 "rect": [4, 4, 20, 8]} ],
//    "target": ["Layer 1"],
//    "selection": {"rect": [0, 0, 32, 48]},
//    "channels": [{"name": "Alpha 1", "image": "alpha.png"}]}
//
// mode: bitmap, grayscale, indexed, RGB, CMYK, Lab, multichannel (its
// channel count in "multichannel": N, default 3), duotone; depth 1 (bitmap), 8, 16
// or 32. Layers bottom to top; kind: pixel (default), text, adjustment,
// fill, smartObject (with "file", the file it holds); "visible" and
// "background" booleans; "opacity" 0..100. Pixels: "image", a picture file
// of the canvas size (or smaller, placed at "at": [x, y]), or "fill", one
// colour in the mode's units (0..255 for RGB, grey and multichannel
// channels, ink percent for CMYK, L 0..100 and a, b -128..127 for Lab),
// limited to "rect": [x, y, width, height] when given. Masks, the selection
// and channels: "rect" (white inside) or "image" (a grey picture). Target
// layers by name or item index (1 is the bottom layer); default the top one.
// Files are found relative to the JSON file.
#pragma once

#include "document_model.h"

#include <string>

namespace zentavo::host {

// False, with the problem named in `error`, for unreadable JSON, a missing
// or unreadable picture, or values the host cannot open.
bool loadDocuments(const std::string& path, DocumentModel& model, std::string& error);

} // namespace zentavo::host
