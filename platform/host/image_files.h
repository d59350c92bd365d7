// Documents as files: TIFF (the document's mode and depth, optionally with
// transparency) and flat Photoshop documents (one composite image). Each
// file is written under a temporary name beside its place and renamed when
// complete.
#pragma once

#include "document_model.h"

#include <string>

namespace zentavo::host {

struct TiffOptions {
    bool littleEndian = true; // 'IBMP' byte order; false: 'Mcnt'
    bool withAlpha = false;   // the layer's transparency as an extra sample
};

// `pixels` in the channels of `document`.
bool writeTiff(const Document& document, const Layer& pixels, const std::string& path,
               const TiffOptions& options, std::string& error);

// The flattened composite; without maximized compatibility a document of
// layers (more than one background) carries a white composite, as the
// real format does.
bool writePsd(const Document& document, const std::string& path, bool maximizeCompatibility,
              std::string& error);

} // namespace zentavo::host
