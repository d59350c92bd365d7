// Documents: the images plug-ins deliver through the format record, kept
// until the read finishes, then written as 16-bit TIFF files and announced
// on standard output, one line each:
//
//   document name="IMG_0001.dng" size=6000x4000 depth=16 planes=3 smart=no tiff="OUT/IMG_0001.tif"
//
// (tiff="" when no output folder was given).
#pragma once

#include "sdk/format_record.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace zentavo::host {

// Collects one image from the plug-in's strips.
class DocumentBuilder {
  public:
    // Points the record's delivery at this builder.
    void attach(FormatRecord& record);

    SPErr deliver(const FormatRecord& record, int32_t top, int32_t rows, const void* data,
                  int32_t rowBytes);

    int32_t rowsDelivered() const { return rowsDelivered_; }
    bool complete() const { return height_ > 0 && rowsDelivered_ == height_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int planes() const { return planes_; }
    int depth() const { return depth_; }
    // Samples widened to 16 bits, interleaved.
    const std::vector<uint16_t>& samples() const { return samples_; }

  private:
    bool startImage(const HostImageDelivery& image);

    int32_t width_ = 0, height_ = 0;
    int planes_ = 0, depth_ = 0;
    std::vector<uint16_t> samples_;
    std::vector<bool> rowDone_;
    int32_t rowsDelivered_ = 0;
};

class DocumentWriter {
  public:
    explicit DocumentWriter(std::string outFolder) : outFolder_(std::move(outFolder)) {}

    // Writes the document (when there is an output folder) and prints its
    // line; false when the TIFF file could not be written.
    bool add(const DocumentBuilder& image, const std::string& name, bool smartObject);
    int count() const { return count_; }

  private:
    std::string uniqueFileName(const std::string& name);

    std::string outFolder_;
    std::set<std::string> usedNames_;
    int count_ = 0;
};

// Writes 16-bit samples (1, 3 or 4 per pixel) as an uncompressed TIFF.
bool writeTiff16(const std::string& path, const DocumentBuilder& image, const std::string& name);

} // namespace zentavo::host
