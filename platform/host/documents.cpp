/*
 * Gathers an image that a plug-in sends in strips and writes it out as a TIFF. attach puts a
 * callback and the builder's address into the format record; each strip then arrives in deliver,
 * which takes the shape from the record, stores the samples at 16 bits and counts the rows seen.
 * DocumentWriter::add chooses a free file name, calls writeTiff16 and prints the document's line.
 * It does not ask whether the image is whole, so callers check complete() first.
 */
#include "documents.h"

#include "sdk/result_codes.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <tiffio.h>

namespace fs = std::filesystem;

namespace zentavo::host {

namespace {

// The limit is counted at two bytes per sample even for 8-bit images, because samples are stored
// widened. Three planes reach it at about 715.8 million pixels.
constexpr uint64_t kMaxImageBytes = uint64_t(1) << 32;

// The record takes a plain function, so the builder travels in hostData and is cast back here.
SPErr deliverRows(FormatRecord* record, int32_t top, int32_t rows, const void* data,
                  int32_t rowBytes) {
    if (!record || !record->image.hostData)
        return kSPBadParameterError;
    return static_cast<DocumentBuilder*>(record->image.hostData)
        ->deliver(*record, top, rows, data, rowBytes);
}

} // namespace

// The record keeps a bare pointer to this builder, so the builder must neither move nor die while
// the plug-in can still deliver.
void DocumentBuilder::attach(FormatRecord& record) {
    record.image.deliverRows = deliverRows;
    record.image.hostData = this;
}

// Runs for each strip. An unchanged shape keeps the rows gathered so far, a new one starts over
// with zeroed samples, and a refused one leaves the earlier image as it was.
bool DocumentBuilder::startImage(const HostImageDelivery& image) {
    const bool shapeOk = image.width > 0 && image.height > 0 &&
                         (image.planes == 1 || image.planes == 3 || image.planes == 4) &&
                         (image.depth == 8 || image.depth == 16);
    const uint64_t bytes =
        uint64_t(image.width) * uint64_t(image.height) * uint64_t(image.planes) * 2;
    if (!shapeOk || bytes > kMaxImageBytes)
        return false;
    if (image.width == width_ && image.height == height_ && image.planes == planes_ &&
        image.depth == depth_)
        return true;
    width_ = image.width;
    height_ = image.height;
    planes_ = image.planes;
    depth_ = image.depth;
    samples_.assign(bytes / 2, 0);
    rowDone_.assign(size_t(height_), false);
    rowsDelivered_ = 0;
    return true;
}

// Strips may come in any order and may overlap; a row sent again replaces the earlier one.
SPErr DocumentBuilder::deliver(const FormatRecord& record, int32_t top, int32_t rows,
                               const void* data, int32_t rowBytes) {
    // startImage goes first because the range check needs height_. Subtracting top avoids an
    // overflow in top + rows: with height 100 and top 90, at most 10 rows pass.
    if (!startImage(record.image) || !data || rows <= 0 || top < 0 || rows > height_ - top)
        return kSPBadParameterError;
    const size_t samplesPerRow = size_t(width_) * size_t(planes_);
    const size_t bytesPerSample = depth_ == 16 ? 2 : 1;
    // Rows may be longer than their samples, and the padding is skipped. A row of 100 pixels with
    // three 16-bit planes needs at least 600 bytes.
    if (rowBytes < 0 || size_t(rowBytes) < samplesPerRow * bytesPerSample)
        return kSPBadParameterError;
    for (int32_t y = 0; y < rows; ++y) {
        const auto* row = static_cast<const uint8_t*>(data) + size_t(y) * size_t(rowBytes);
        uint16_t* target = samples_.data() + size_t(top + y) * samplesPerRow;
        // 16-bit rows are copied as they are. 8-bit values are multiplied by 257 so that the full
        // range is kept: 255 becomes 65535 and 128 becomes 32896.
        if (depth_ == 16)
            std::memcpy(target, row, samplesPerRow * 2);
        else
            for (size_t i = 0; i < samplesPerRow; ++i)
                target[i] = uint16_t(row[i] * 257);
        // A row counts once however often it is sent, otherwise repeats could make complete() true
        // while rows are missing.
        if (!rowDone_[size_t(top + y)]) {
            rowDone_[size_t(top + y)] = true;
            ++rowsDelivered_;
        }
    }
    return kSPNoError;
}

bool writeTiff16(const std::string& path, const DocumentBuilder& image, const std::string& name) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, image.planes());
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 image.planes() >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    if (image.planes() == 4) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // libtiff works out the strip size from the width and sample layout, so those fields have to
    // be set before this.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    TIFFSetField(tiff, TIFFTAG_DOCUMENTNAME, name.c_str());
    const size_t samplesPerRow = size_t(image.width()) * size_t(image.planes());
    std::vector<uint16_t> row(samplesPerRow);
    bool ok = true;
    for (int32_t y = 0; y < image.height() && ok; ++y) {
        // TIFFWriteScanline takes a writable buffer, while the builder's samples are const, hence
        // the copy.
        std::memcpy(row.data(), image.samples().data() + size_t(y) * samplesPerRow,
                    samplesPerRow * 2);
        ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tiff);
    if (!ok) {
        std::error_code error;
        fs::remove(path, error);
    }
    return ok;
}

// Names differ within one writer only: a.dng and then a.jpg give a.tif and a-2.tif. A file already
// in the folder is not looked at.
std::string DocumentWriter::uniqueFileName(const std::string& name) {
    std::string stem = fs::path(name).stem().string();
    if (stem.empty())
        stem = "Untitled";
    std::string candidate = stem + ".tif";
    for (int n = 2; usedNames_.count(candidate); ++n)
        candidate = stem + "-" + std::to_string(n) + ".tif";
    usedNames_.insert(candidate);
    return candidate;
}

bool DocumentWriter::add(const DocumentBuilder& image, const std::string& name, bool smartObject) {
    std::string tiffPath;
    if (!outFolder_.empty()) {
        std::error_code error;
        fs::create_directories(outFolder_, error);
        tiffPath =
            (fs::absolute(outFolder_, error) / uniqueFileName(name)).lexically_normal().string();
        if (!writeTiff16(tiffPath, image, name)) {
            std::fprintf(stderr, "zentavo-host: cannot write the document %s\n", tiffPath.c_str());
            return false;
        }
    }
    std::printf("document name=\"%s\" size=%dx%d depth=%d planes=%d smart=%s tiff=\"%s\"\n",
                name.c_str(), image.width(), image.height(), image.depth(), image.planes(),
                smartObject ? "yes" : "no", tiffPath.c_str());
    // Output to a pipe is buffered in blocks; flushing lets the reader see the line at once.
    std::fflush(stdout);
    ++count_;
    return true;
}

} // namespace zentavo::host
