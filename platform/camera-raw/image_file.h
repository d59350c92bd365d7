// What Camera Raw can open, and opening it.
#pragma once

#include "image.h"
#include "sidecar.h"

#include <filesystem>
#include <optional>
#include <string>

namespace zentavo::cameraraw {

enum class FileKind { Dng, CameraRaw, Tiff, Jpeg, Psd, Unreadable };

struct FileInfo {
    FileKind kind = FileKind::Unreadable;
    std::string camera; // "Make Model" of a camera raw file, as LibRaw names it
};

// Looks at the file's content (and, for TIFF-based files, whether it carries
// a DNG version or is named as a TIFF); reads only its header.
FileInfo identifyFile(const std::filesystem::path& path);

// Opens the whole image and renders it with `settings`. Nothing, with the
// reason in `error`, when it cannot be read.
std::optional<Image> openImage(const std::filesystem::path& path, FileKind kind,
                               const Settings& settings, std::string& error);

} // namespace zentavo::cameraraw
