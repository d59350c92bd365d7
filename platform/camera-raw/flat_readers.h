// Readers of already-rendered images: TIFF (8 or 16 bits, grey, RGB or RGB
// with alpha), baseline JPEG, and flat PSD (one composite, no layers read).
#pragma once

#include "image.h"

#include <filesystem>
#include <optional>
#include <string>

namespace zentavo::cameraraw {

bool readableTiff(const std::filesystem::path& path);
bool readableJpeg(const std::filesystem::path& path);
bool readablePsd(const std::filesystem::path& path);

std::optional<Image> readTiff(const std::filesystem::path& path, std::string& error);
std::optional<Image> readJpeg(const std::filesystem::path& path, std::string& error);
std::optional<Image> readPsd(const std::filesystem::path& path, std::string& error);

} // namespace zentavo::cameraraw
