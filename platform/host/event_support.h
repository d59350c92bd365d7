// Shared pieces of the event handlers, and the handlers by subject.
#pragma once

#include "action_host.h"
#include "reference_resolver.h"

#include <optional>

namespace zentavo::host {

inline constexpr DescriptorKeyID kNull = fourCC("null");
inline constexpr DescriptorKeyID kTo = fourCC("T   ");
inline constexpr DescriptorKeyID kName = fourCC("Nm  ");

// The object named under `key` ('null' by default); fails the call when it
// is missing or names nothing.
std::optional<Target> argumentTarget(EventCall& call, DescriptorKeyID key = kNull);
// The front document, failing the call when none is open.
Document* frontDocument(EventCall& call);
// The document's target layer, failing the call when it has none.
Layer* targetLayer(EventCall& call, Document& document);

// layer_events.cpp
SPErr hideOrShow(EventCall& call, bool hide);
SPErr rasterizeLayer(EventCall& call);
SPErr mergeLayers(EventCall& call, bool selectedFirst);
SPErr deleteLayer(EventCall& call, const Target& target);
SPErr renameLayer(EventCall& call, const Target& target);
SPErr duplicateLayerInto(EventCall& call, const Target& layer);
SPErr selectLayerMask(EventCall& call);
SPErr deleteLayerMask(EventCall& call, Document& document);
SPErr selectLayer(EventCall& call, const Target& layer);

// document_events.cpp
SPErr convertModeEvent(EventCall& call);
SPErr flattenEvent(EventCall& call);
SPErr duplicateDocument(EventCall& call, const Target& document);
SPErr makeDocumentFromLayer(EventCall& call);
SPErr saveEvent(EventCall& call);
SPErr closeEvent(EventCall& call);
SPErr selectDocument(EventCall& call, const Target& document);
SPErr openEvent(EventCall& call);

// selection_events.cpp
SPErr setSelection(EventCall& call, Document& document);
SPErr combineSelection(EventCall& call, int how); // 0 intersect, 1 add, 2 subtract
SPErr saveSelectionToChannel(EventCall& call, Document& document);
SPErr deleteSavedChannel(EventCall& call, Document& document, int channel);
SPErr copyEvent(EventCall& call);
SPErr pasteEvent(EventCall& call, bool into);
SPErr purgeEvent(EventCall& call);

} // namespace zentavo::host
