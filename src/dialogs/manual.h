// The user manual, a PDF in the plug-in bundle's resources folder, in English
// or German.
#pragma once

#include <cstdint>

namespace zentavo {

// Opens ZentavoManual_de.pdf for `language` 1, else ZentavoManual.pdf, with
// the system's application for PDF files. False, and nothing shown, when the
// manual is missing or the system cannot open it.
bool displayPDFManualFromResource(int32_t language);

} // namespace zentavo
