// One raw file through the converter: identification, LibRaw's stages and
// ours in the converter's order, and the output file.
#pragma once

#include "converter/colour/colour_image.h"
#include "converter/common/conversion_stop.h"
#include "converter/pipeline/converter_state.h"

#include <memory>
#include <string>

namespace zentavo::converter {

class RawProcessor;

class FilePipeline {
  public:
    FilePipeline(const char* path, const CallOptions& call);
    ~FilePipeline(); // releases the file's buffers; the identification stays
    FilePipeline(const FilePipeline&) = delete;
    FilePipeline& operator=(const FilePipeline&) = delete;

    // All steps; the file's status (0 success, 1 failure).
    int run();

    // The steps, for callers that want the image itself. Each returns false
    // when the file ends there (failure, or a pass that has nothing more to do).
    bool identify(); // open, identify, orientation, thumbnail-only pass
    bool decode();   // unpacking to the colour-converted image
    bool output();   // the output file

    int status() const { return status_; }
    // Raw images in the file; 0 when it is not a raw file.
    int rawImageCount() const;
    bool thumbnailPass() const { return call_.thumbnail_only != 0; }
    // The converted image after decode(): output space, 16 bits, linear.
    ColourImage& image() { return image_; }
    const std::string& outputFile() const { return outputFile_; }

  private:
    bool fail();        // the failure exit: status 1
    bool stopped();     // failure with the stop's message, when the file is to stop
    void stopIfAsked(); // throws LibRaw's cancel exception when the file is to stop
    bool openInput();
    bool thumbnailOnlyPass();
    bool runStages();
    void demosaic(int quality);
    void convertColours();
    bool writeImage();

    const char* path_;
    CallOptions call_;
    RawProcessor& raw_;
    int status_ = 0;
    bool isRaw_ = false;
    ColourImage image_;
    std::unique_ptr<Histogram> histogram_;
    std::string outputFile_;
    ConversionWatchdog watchdog_; // last: it stops LibRaw, so it goes first
};

} // namespace zentavo::converter
