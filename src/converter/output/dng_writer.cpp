#include "converter/output/dng_writer.h"

#include "converter/output/dng_exif.h"
#include "converter/output/dng_preview.h"
#include "converter/output/lens_info.h"
#include "converter/output/output_tables.h"
#include "converter/output/sidecar_text.h"
#include "converter/output/tiff_header.h"
#include "converter/output/tiff_in_place.h"
#include "converter/output/write_blocks.h"
#include "shared/pending_file.h"
#include "shared/text_helpers.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace zentavo::converter {

namespace {

constexpr const char* kDngSoftware = "Zentavo 3";
constexpr uint16_t kPhotometricLinearRaw = 34892; // libtiff has no name for it

// Image strips of about a megabyte: few enough writes, and libtiff's own
// buffer, one strip, stays small.
constexpr std::size_t kStripBytes = std::size_t(1) << 20;

// A failure is reported by its system error, once, by the caller: libtiff's
// own messages are kept off the error stream.
int quietTiffHandler(TIFF*, void*, const char*, const char*, va_list) {
    // A nonzero answer tells libtiff the message is dealt with, so its global handlers are not
    // called either.
    return 1;
}

// libtiff writes through its own copy of the descriptor and closes that.
TIFF* openQuietly(int descriptor, const char* name) {
    // The duplicate lets TIFFClose close its descriptor while the pending file keeps its own for
    // the commit.
    const int copy = ::dup(descriptor);
    if (copy < 0)
        return nullptr;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFF* tiff = nullptr;
    if (options != nullptr) {
        TIFFOpenOptionsSetErrorHandlerExtR(options, quietTiffHandler, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, quietTiffHandler, nullptr);
        tiff = TIFFFdOpenExt(copy, name, "w", options);
        TIFFOpenOptionsFree(options);
    }
    // libtiff takes over the copy only when opening succeeds; otherwise it has to be closed here.
    if (tiff == nullptr)
        ::close(copy);
    return tiff;
}

void formatUtcNow(char (&text)[20]) {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    sprintf_s(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", utc.tm_year + 1900,
              utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

// Gives the part after the last slash, or the whole path when there is none; `path` must not be
// null.
const char* fileNameOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// The kept rectangle in coordinates of the whole image, and the preview size derived from it: a
// width of 4000 gives 250, 100 gives 6, and 10 gives 1.
struct DngGeometry {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    // An image under 16 pixels still gets a one-pixel preview: a directory
    // without pixels has no strips, and readers reject the file.
    int previewWidth() const { return std::max(width / kPreviewScale, 1); }
    int previewHeight() const { return std::max(height / kPreviewScale, 1); }
};

// The values of the first directory: a black preview that describes the
// camera, the colour space and the raw file.
struct PreviewTags {
    int outputColor;
    int orientation;
    // The struct is filled by position, and several neighbours share this type, so a changed order
    // here would compile and silently swap tags.
    const char* rawPath;
    const char* xmpPath;
    const char* make;
    const char* model;
    // Refers to the caller's lens data, so a PreviewTags must not outlive the OutputImage it was
    // made from.
    const LensSpecification& lens;
    uint64_t exifOffset; // 0: no EXIF directory
    uint64_t gpsOffset;  // 0: no GPS directory
};

void setPreviewTags(TIFF* tiff, const DngGeometry& image, const PreviewTags& tags) {
    static const uint8_t kDngVersion[4] = {1, 1, 0, 0};
    static const uint8_t kDngBackwardVersion[4] = {1, 0, 0, 0};
    static const float kAsShotNeutral[3] = {1.0f, 1.0f, 1.0f};

    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.previewWidth());
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.previewHeight());
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    if (tags.make != nullptr && tags.make[0] != '\0')
        TIFFSetField(tiff, TIFFTAG_MAKE, tags.make);
    if (tags.model != nullptr && tags.model[0] != '\0')
        TIFFSetField(tiff, TIFFTAG_MODEL, tags.model);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, tiffOrientation(tags.orientation));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_SOFTWARE, kDngSoftware);
    char dateTime[20];
    formatUtcNow(dateTime);
    TIFFSetField(tiff, TIFFTAG_DATETIME, dateTime);
    uint64_t subIfdOffset = 0; // filled in by libtiff
    TIFFSetField(tiff, TIFFTAG_SUBIFD, 1, &subIfdOffset);

    std::vector<char> sidecar(kSidecarAreaSize);
    std::size_t sidecarLength = readSidecarText(tags.xmpPath, sidecar.data(), sidecar.size());
    if (sidecarLength > 0)
        TIFFSetField(tiff, TIFFTAG_XMLPACKET, static_cast<uint32_t>(sidecarLength + 1),
                     sidecar.data());

    TIFFSetField(tiff, TIFFTAG_DNGVERSION, kDngVersion);
    TIFFSetField(tiff, TIFFTAG_DNGBACKWARDVERSION, kDngBackwardVersion);
    TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, kDngSoftware);
    TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, colorMatrix1(tags.outputColor).data());
    TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, kAsShotNeutral);
    float lensInfo[4] = {0, 0, 0, 0};
    if (getEXIFData(tags.lens, kTagLensInfo, lensInfo))
        TIFFSetField(tiff, TIFFTAG_LENSINFO, lensInfo); // rewritten exactly at the end
    TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, 23); // D50
    const char* rawName = fileNameOf(tags.rawPath);
    TIFFSetField(tiff, TIFFTAG_ORIGINALRAWFILENAME, static_cast<uint32_t>(std::strlen(rawName) + 1),
                 rawName);
    if (tags.exifOffset != 0)
        TIFFSetField(tiff, TIFFTAG_EXIFIFD, tags.exifOffset);
    if (tags.gpsOffset != 0)
        TIFFSetField(tiff, TIFFTAG_GPSIFD, tags.gpsOffset);
}

bool writePreviewRows(TIFF* tiff, const uint16_t (*image)[4], int fullWidth,
                      const DngGeometry& kept, int outputColor) {
    const PreviewArea area{image,      fullWidth,   kept.left,           kept.top,
                           kept.width, kept.height, kept.previewWidth(), kept.previewHeight()};
    std::vector<uint8_t> preview = renderPreview(area, outputColor);
    const std::size_t rowBytes = static_cast<std::size_t>(kept.previewWidth()) * 3;
    for (int row = 0; row < kept.previewHeight(); ++row)
        if (TIFFWriteScanline(tiff, preview.data() + row * rowBytes, row, 0) < 0)
            return false;
    return TIFFWriteDirectory(tiff) != 0;
}

std::size_t imageRowBytes(const DngGeometry& image) {
    return static_cast<std::size_t>(image.width) * 3 * sizeof(uint16_t);
}

int rowsPerStrip(const DngGeometry& image) {
    return static_cast<int>(std::clamp<std::size_t>(kStripBytes / imageRowBytes(image), 1,
                                                    static_cast<std::size_t>(image.height)));
}

void setImageTags(TIFF* tiff, const DngGeometry& image) {
    uint32_t whiteLevel = 65535;
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, kPhotometricLinearRaw);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip(image));
    TIFFSetField(tiff, TIFFTAG_WHITELEVEL, 1, &whiteLevel);
}

void packImageRow(const uint16_t (*image)[4], int fullWidth, const DngGeometry& kept, int y,
                  uint16_t* sample) {
    const uint16_t(*pixel)[4] =
        image + static_cast<std::size_t>(kept.top + y) * fullWidth + kept.left;
    for (int x = 0; x < kept.width; ++x, ++pixel)
        for (int c = 0; c < 3; ++c)
            *sample++ = (*pixel)[c];
}

// Whole strips in blocks, packed by the workers while the strips before
// them are written. The samples are in the machine's order, which is the
// file's, so they go out as they are.
bool writeImageRows(TIFF* tiff, const uint16_t (*image)[4], int fullWidth,
                    const DngGeometry& kept) {
    const std::size_t rowBytes = imageRowBytes(kept);
    const int stripRows = rowsPerStrip(kept);
    const int blockRows =
        std::max(rowsPerWriteBlock(rowBytes, kept.height) / stripRows, 1) * stripRows;
    BlockWriter blocks(kept.height, rowBytes, blockRows);
    if (!blocks.hasMemory()) {
        errno = ENOMEM;
        return false;
    }
    const bool swapped = TIFFIsByteSwapped(tiff) != 0;
    return blocks.packAndWrite(
        [&](int row, uint8_t* packed) {
            packImageRow(image, fullWidth, kept, row, reinterpret_cast<uint16_t*>(packed));
        },
        [&](int firstRow, int rows, uint8_t* packed) {
            for (int strip = 0; strip * stripRows < rows; ++strip) {
                const int stripHeight = std::min(stripRows, rows - strip * stripRows);
                uint8_t* data = packed + strip * stripRows * rowBytes;
                const auto bytes = static_cast<tmsize_t>(stripHeight * rowBytes);
                const auto number = static_cast<uint32_t>(firstRow / stripRows + strip);
                const tmsize_t written = swapped ? TIFFWriteEncodedStrip(tiff, number, data, bytes)
                                                 : TIFFWriteRawStrip(tiff, number, data, bytes);
                if (written != bytes)
                    return false;
            }
            return true;
        });
}

// LensInfo and the EXIF lens specification, both made from the same values,
// get them exactly and with 0/0 for an aperture the lens data lack.
bool writeExactLensInfo(int descriptor, const LensSpecification& lens, uint64_t exifOffset) {
    std::array<Rational, 4> values;
    if (!lensInfoRationals(lens, values))
        return true;
    return rewriteRationals(descriptor, {0, kTagLensInfo}, values) &&
           (exifOffset == 0 ||
            rewriteRationals(descriptor, {TIFFTAG_EXIFIFD, EXIFTAG_LENSSPECIFICATION}, values));
}

// What libtiff cannot be told to write as readers expect it, put right in the
// closed file: the exact lens rationals, and the SubIFDs entry as LONG, the
// type every reader takes, in place of the IFD type libtiff gives it.
bool finishInPlace(const PendingFile& file, const LensSpecification& lens, uint64_t exifOffset) {
    // The pending file is open for writing only; rewriting reads it too.
    const int descriptor = ::open(file.temporaryPath().c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool written =
        retypeFirstDirectoryEntry(descriptor, TIFFTAG_SUBIFD, TIFF_IFD, TIFF_LONG) &&
        writeExactLensInfo(descriptor, lens, exifOffset);
    const int reason = errno;
    ::close(descriptor);
    errno = reason;
    return written;
}

} // namespace

// Packs its arguments into an OutputImage for the other overload; what it does not receive, such
// as exposure and GPS data, keeps that type's defaults.
bool writeDNG(const uint16_t (*image)[4], int outputColor, int width, int height,
              const char* rawPath, const char* outputName, bool isXTrans, int orientation,
              const char* xmpPath, const char* makeAsStored, const char* modelAsStored,
              const LensSpecification& lens) {
    OutputImage output;
    output.image = image;
    output.outputColor = outputColor;
    output.width = width;
    output.height = height;
    // fileNameOf hands the path to strrchr, which cannot take null.
    output.rawPath = rawPath != nullptr ? rawPath : "";
    output.isXTrans = isXTrans;
    output.orientation = orientation;
    output.xmpFile = xmpPath;
    output.storedMake = makeAsStored;
    output.storedModel = modelAsStored;
    output.lens = lens;
    return writeDNG(output, outputName);
}

bool writeDNG(const OutputImage& output, const char* outputName) {
    const int margin = output.isXTrans ? kXTransMargin : 0;
    const DngGeometry kept{margin, margin, output.width - 2 * margin, output.height - 2 * margin};
    if (output.image == nullptr || kept.width <= 0 || kept.height <= 0 ||
        !hasDngColorMatrix(output.outputColor)) {
        errno = EINVAL;
        return false;
    }
    PendingFile file(outputName);
    TIFF* tiff = file.isOpen() ? openQuietly(file.descriptor(), outputName) : nullptr;
    if (tiff == nullptr) {
        errno = file.error() != 0 ? file.error() : errno;
        return false;
    }

    // The EXIF and GPS directories go first, so that the first directory,
    // written next, can point at them.
    uint64_t exifOffset = 0, gpsOffset = 0;
    bool written = writeExifDirectory(tiff, output, exifOffset) &&
                   writeGpsDirectory(tiff, output.gps, gpsOffset);
    if (exifOffset != 0 || gpsOffset != 0) {
        TIFFFreeDirectory(tiff);
        TIFFCreateDirectory(tiff);
    }

    setPreviewTags(tiff, kept,
                   {output.outputColor, output.orientation, output.rawPath, output.xmpFile,
                    output.storedMake, output.storedModel, output.lens, exifOffset, gpsOffset});
    written =
        written && writePreviewRows(tiff, output.image, output.width, kept, output.outputColor);
    if (written) {
        setImageTags(tiff, kept);
        written =
            writeImageRows(tiff, output.image, output.width, kept) && TIFFWriteDirectory(tiff) != 0;
    }
    written = written && TIFFFlush(tiff) == 1;
    int reason = errno;
    TIFFClose(tiff);
    if (written) {
        written = finishInPlace(file, output.lens, exifOffset);
        reason = errno;
    }
    if (written && file.commit())
        return true;
    errno = file.error() != 0 ? file.error() : reason;
    return false;
}

} // namespace zentavo::converter
