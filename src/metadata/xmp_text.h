// The text of our XMP sidecars and the few edits we make to existing ones.
#pragma once

#include "metadata/lens_stuff.h"

#include <string>

namespace zentavo {

// The user's Camera Raw choices that go into a sidecar.
struct SidecarOptions {
    bool cameraRawEffects;
    bool lensCorrection;
    bool removeChromaticAberration;
};

// A new sidecar naming the camera and lens; `hostVersion` is the host's
// major version. Make, model and lens name are escaped for XML.
std::string makeXMPText(const LensStuff& lens, const SidecarOptions& options, int hostVersion);

// Sets crs:LensProfileEnable and crs:AutoLateralCA where an existing sidecar
// writes them exactly as name="0" or name="1"; other forms stay as they are.
void setCameraRawFlags(std::string& text, const SidecarOptions& options);

// Writes the first characters of `extension` (at most three) over the value
// of the first photoshop:SidecarForExtension attribute, never past its end.
void setSidecarExtension(std::string& text, const std::string& extension);

} // namespace zentavo
