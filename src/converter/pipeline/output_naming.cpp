/*
 * Builds output paths: outputExtension picks the suffix for the kind of data, and outputName puts
 * a suffix in place of the one the path had.
 */
#include "converter/pipeline/output_naming.h"

#include <cstring>

namespace zentavo::converter {

namespace {
constexpr size_t kNameBuffer = 512;
}

const char* outputExtension(OutputKind kind, bool outputTiff, int colors) {
    switch (kind) {
    case OutputKind::JpegThumbnail:
        return ".jpg";
    case OutputKind::PixmapThumbnail:
        return ".ppm";
    case OutputKind::Dng:
        return ".dng";
    case OutputKind::Image:
        break;
    }
    if (outputTiff)
        return ".tiff";
    // Indexed by colour count less one; the range check keeps other counts out of the table.
    static const char* const byColours[] = {".pgm", ".ppm", ".ppm", ".pam"};
    return colors >= 1 && colors <= 4 ? byColours[colors - 1] : ".ppm";
}

std::string outputName(const char* outputBase, const char* inputPath, bool thumbnailPass,
                       const char* extension) {
    std::string name = outputBase && outputBase[0] ? outputBase : inputPath;
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/img" stays whole, "a.b/img.nef" loses
    // ".nef".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        name.erase(dot);
    if (thumbnailPass)
        name += ".thumb";
    name += extension;
    // At most 511 characters fit beside the terminating null.
    if (name.size() >= kNameBuffer)
        return {}; // a cut name would point at another file
    return name;
}

} // namespace zentavo::converter
