// The sidecar text the writers embed, and the packet a TIFF gets without one.
#pragma once

#include <cstddef>
#include <string>

namespace zentavo::converter {

// Both writers read the sidecar into an area of this size and keep the last
// byte for the terminator.
inline constexpr std::size_t kSidecarAreaSize = 20240;

// Reads the file's text, made valid UTF-8 without control characters other
// than tab and line breaks, into `area`: at most `areaSize` - 1 bytes, cut
// between characters, and terminated. Returns the length of the text (0 when
// the path is empty or the file cannot be read, with `area` holding an empty
// text).
std::size_t readSidecarText(const char* path, char* area, std::size_t areaSize);

// The XMP packet of a TIFF whose raw file has no sidecar.
std::string defaultXmpPacket();

} // namespace zentavo::converter
