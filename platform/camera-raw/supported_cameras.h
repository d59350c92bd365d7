// The cameras whose raw files this Camera Raw reads: the lines of
// Contents/Resources/SupportedCameras.txt of its bundle, "Make Model" each.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zentavo::cameraraw {

class SupportedCameras {
  public:
    // Reads the list; a missing file gives an empty list. Lines starting
    // with "#" and empty lines are skipped.
    static SupportedCameras fromFile(const std::filesystem::path& path);

    // Compared without regard to case or runs of blanks.
    bool contains(const std::string& camera) const;
    size_t size() const { return cameras_.size(); }

  private:
    std::vector<std::string> cameras_; // normalised
};

// The list of the bundle this code was loaded from.
const SupportedCameras& bundleCameras();

} // namespace zentavo::cameraraw
