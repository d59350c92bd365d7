// The plain rendering of DNG and camera raw files: LibRaw's decoding and
// demosaic, the white balance the settings choose (as shot by default),
// the camera's colours in sRGB, the exposure of the settings, the sRGB curve.
#pragma once

#include "image.h"
#include "sidecar.h"

#include <filesystem>
#include <optional>
#include <string>

namespace zentavo::cameraraw {

// Make and model of a file LibRaw reads, and whether it is a DNG; nothing
// when LibRaw cannot open it.
struct RawIdentity {
    std::string camera;
    bool dng = false;
};
std::optional<RawIdentity> identifyRaw(const std::filesystem::path& path);

std::optional<Image> renderRaw(const std::filesystem::path& path, const Settings& settings,
                               std::string& error);

// The sRGB curve of a linear value in 0..1, and its inverse.
double srgbEncode(double linear);
double srgbDecode(double encoded);

// Scales sRGB-encoded samples by 2^stops in linear light.
void applyExposure(Image& image, double stops);

} // namespace zentavo::cameraraw
