// Which object of the document model a reference names. Elements are read
// from the outermost container inwards; one without a document container
// means the front document.
#pragma once

#include "action_values.h"
#include "document_model.h"

#include <optional>
#include <string>

namespace zentavo::host {

enum class ChannelKind { Selection, LayerMask, Transparency, Target, Saved };

struct Target {
    enum class Kind { Application, Document, DocumentClass, Layer, Channel };
    Kind kind = Kind::Application;
    Document* document = nullptr;
    int layer = -1;   // Kind::Layer: index into document->layers
    ChannelKind channel = ChannelKind::Target;
    int savedChannel = -1; // ChannelKind::Saved: index into document->channels
    std::optional<OSType> property; // the reference names this property of the object
};

std::optional<Target> resolve(DocumentModel& model, const Reference& reference,
                              std::string& error);

// Position of a layer from an index reference: with a background layer the
// background is index 0, without one the bottom layer is index 1.
int layerFromIndex(const Document& document, uint32_t index);
uint32_t indexOfLayer(const Document& document, int layer);

} // namespace zentavo::host
