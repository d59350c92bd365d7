// The settings Camera Raw keeps in the sidecar beside an image
// (the image's path with its extension replaced by ".xmp").
#pragma once

#include <filesystem>
#include <string>

namespace zentavo::cameraraw {

enum class WhiteBalance { AsShot, Auto, Daylight };

struct Settings {
    double exposure = 0; // stops
    WhiteBalance whiteBalance = WhiteBalance::AsShot;
};

std::filesystem::path sidecarPath(const std::filesystem::path& image);

// The settings of the sidecar beside `image`; defaults for what it lacks, or
// when there is none or it cannot be read.
Settings readSettings(const std::filesystem::path& image);

// Writes the settings into the sidecar beside `image`, keeping everything
// else it holds, and names the image's extension in it. False, with the
// reason in `error`, when the sidecar cannot be parsed (it is then left
// alone) or written.
bool saveSettings(const std::filesystem::path& image, const Settings& settings, std::string& error);

} // namespace zentavo::cameraraw
