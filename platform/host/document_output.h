// What the host leaves in --out DIR after an automation run: every open
// document as a flattened TIFF (docN.tif, N its item index), each layer's
// pixels with their transparency (docN-layerI.tif, I the layer's item
// index), masks, the selection and saved channels as grey TIFFs, and
// documents.json listing documents, layers, channels, selection, clipboard
// and history states.
#pragma once

#include "document_model.h"

#include <string>

namespace zentavo::host {

bool writeOutputs(const DocumentModel& model, const std::string& folder, std::string& error);

} // namespace zentavo::host
