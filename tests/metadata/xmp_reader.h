// Reading our sidecars back with exiv2, an outside XMP reader, and sidecars
// as Camera Raw leaves them.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace zentavo::test {

// The sidecar's properties by exiv2 key ("Xmp.tiff.Make"); `parsed` is false
// when exiv2 rejects the text.
std::map<std::string, std::string> readXmpWithExiv2(const std::filesystem::path& file,
                                                    bool& parsed);

// A Camera Raw sidecar naming `extension`, told apart by its exposure.
std::string cameraRawSidecar(const char* extension, const char* exposure = "0.00");

} // namespace zentavo::test
