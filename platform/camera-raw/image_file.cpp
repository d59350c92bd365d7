/*
 * Decides what kind of image a file holds and opens it with the matching reader. Identification
 * goes from the leading bytes to a trial of the reader concerned, and the name matters only for
 * TIFF-like files, whose header does not tell an image from camera raw data. The caller passes the
 * kind found there to openImage, which does not identify the file again.
 */
#include "image_file.h"

#include "flat_readers.h"
#include "raw_rendering.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <tiffio.h>

namespace fs = std::filesystem;

namespace zentavo::cameraraw {

namespace {

// The array starts as zeros, so a file that is too short or cannot be opened matches none of the
// signatures and is left to LibRaw to judge.
std::array<unsigned char, 4> leadingBytes(const fs::path& path) {
    std::array<unsigned char, 4> bytes{};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
    return bytes;
}

// Both byte orders count: II stores 42 low byte first, MM high byte first.
bool isTiffMagic(const std::array<unsigned char, 4>& b) {
    return (b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
           (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42);
}

std::string lowerExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

bool namedAsTiff(const fs::path& path) {
    const std::string extension = lowerExtension(path);
    return extension == ".tif" || extension == ".tiff";
}

FileInfo rawInfo(const fs::path& path) {
    const auto identity = identifyRaw(path);
    if (!identity)
        return {};
    return {identity->dng ? FileKind::Dng : FileKind::CameraRaw, identity->camera};
}

} // namespace

FileInfo identifyFile(const fs::path& path) {
    std::error_code ignored;
    // With an error code a path that cannot be examined gives false instead of an exception.
    if (!fs::is_regular_file(path, ignored))
        return {};
    const auto bytes = leadingBytes(path);
    if (bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return {readableJpeg(path) ? FileKind::Jpeg : FileKind::Unreadable, {}};
    if (bytes == std::array<unsigned char, 4>{'8', 'B', 'P', 'S'})
        return {readablePsd(path) ? FileKind::Psd : FileKind::Unreadable, {}};
    // TIFF-based camera raw files share the TIFF header: a TIFF without a
    // DNG version is an image only when it is named as one.
    if (isTiffMagic(bytes) && namedAsTiff(path)) {
        // A DNG version wins over the .tif name. If LibRaw takes the file for another camera raw
        // format, that is passed over and the TIFF reader decides.
        const FileInfo raw = rawInfo(path);
        if (raw.kind == FileKind::Dng)
            return raw;
        return {readableTiff(path) ? FileKind::Tiff : FileKind::Unreadable, {}};
    }
    const FileInfo raw = rawInfo(path);
    // The older hosts' Camera Raw opens only raw files, so a plain TIFF is
    // handed to it under a DNG name; it reads that as the TIFF it is.
    if (raw.kind == FileKind::Unreadable && isTiffMagic(bytes) && lowerExtension(path) == ".dng" &&
        readableTiff(path))
        return {FileKind::Tiff, {}};
    return raw;
}

std::optional<Image> openImage(const fs::path& path, FileKind kind, const Settings& settings,
                               std::string& error) {
    std::optional<Image> image;
    switch (kind) {
    case FileKind::Dng:
    case FileKind::CameraRaw:
        return renderRaw(path, settings, error);
    case FileKind::Tiff:
        image = readTiff(path, error);
        break;
    case FileKind::Jpeg:
        image = readJpeg(path, error);
        break;
    case FileKind::Psd:
        image = readPsd(path, error);
        break;
    case FileKind::Unreadable:
        error = "not an image Camera Raw reads";
        return std::nullopt;
    }
    // Raw files returned above because renderRaw applies the exposure itself; doing it here too
    // would count it twice. For the flat formats the exposure is the one setting used.
    if (image)
        applyExposure(*image, settings.exposure);
    return image;
}

} // namespace zentavo::cameraraw
