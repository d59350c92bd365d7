// Mode and depth conversions of whole documents, with real pixel arithmetic:
// grey, CMYK and Lab through lcms2 (sRGB, a grey profile of gamma 2.2, Lab
// D50, and a CMYK output profile of our own built into lcms2), indexed
// colour with a palette of the image's colours, bitmap as a 50% threshold of
// grey, duotone as grey printed with one ink, 32 bits as linear light.
#pragma once

#include "document_model.h"

#include <string>
#include <vector>

namespace zentavo::host {

// False, with the reason, when the host cannot convert this document so
// (bitmap only from and to grey, indexed from 8-bit RGB or grey, duotone
// from grey, 32 bits only RGB and grey); the document is then unchanged.
bool convertMode(Document& document, ColorMode target, std::string& error);
bool convertToDuotone(Document& document, const DuotoneInk& ink, std::string& error);
bool convertDepth(Document& document, int depth, std::string& error);

// sRGB samples (3 per pixel, 0..1, gamma encoded) in the channels of
// `document` (its mode and depth), and back.
std::vector<float> fromRgb(const Document& document, const std::vector<float>& rgb);
std::vector<float> toRgb(const Document& document, const std::vector<float>& colour);
// A gamma-encoded level as the document stores it (linear light at 32 bits).
float storedLevel(const Document& document, float encoded);

} // namespace zentavo::host
