// XMP sidecars beside raw and converted files, through which Camera Raw learns
// the camera, the lens and the user's lens-correction choices. None of these
// reports failure: a sidecar that cannot be read or written is left alone, and
// an existing sidecar is replaced only once its new text is completely written.
#pragma once

#include "metadata/lens_stuff.h"
#include "metadata/xmp_text.h"

namespace zentavo {

// Which host the plug-in runs in; sidecars are written only for hosts whose
// Camera Raw reads them (Photoshop 8 and up, Elements 10 and up).
struct SidecarHost {
    bool isPhotoshop;
    bool isElements;
    int hostVersion;
};

bool hostReadsSidecars(const SidecarHost& host);

// The sidecar of an image: the path with everything from its last "." replaced
// by ".xmp"; empty when the path has no ".".
std::string sidecarPath(const char* imagePath);

// Writes a new sidecar for the image at `path` from the camera's metadata
// (only when lens correction or aberration removal is chosen), or sets the
// two Camera Raw flags of an existing one.
void writeXMP(const char* path, const SidecarOptions& options, const SidecarHost& host,
              const CameraMetadata& camera);

// Copies the sidecar beside `path` into `folder` (ending in "/") under the
// same name; an existing copy there stays unless `replace`.
void copySidecarInto(const char* path, const std::string& folder, bool replace);

// Puts the sidecar named after `rawPath` in `folder` beside the raw file,
// naming the raw file's extension in its photoshop:SidecarForExtension; the
// copy in `folder` goes unless `keepCopy`. False when nothing was put there.
bool returnSidecar(const char* rawPath, const std::string& folder, bool keepCopy);

// Copies the sidecar beside `path` into `tempFolder` (which ends in "/"), into
// its "Zentavo/" subfolder when `intoCacheFolder`; an existing copy stays.
void copyXMPFileToTemp(const char* path, bool intoCacheFolder, const char* tempFolder);

// Moves the cache-folder sidecar of `rawPath` back beside the raw file, naming
// the raw file's extension in its photoshop:SidecarForExtension.
void moveXMPFile(const char* rawPath, const char* tempFolder);

} // namespace zentavo
