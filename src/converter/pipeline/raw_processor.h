// LibRaw with its processing stages opened up, so that the pipeline can run
// them in its own order with our own stages between them.
#pragma once

#include "converter/common/mosaic_image.h"
#include "converter/pipeline/converter_state.h"
#include "converter/pipeline/input_descriptor.h"
#include "converter/pipeline/sensor_levels.h"

#include <libraw/libraw.h>
#include <memory>
#include <string>
#include <vector>

namespace zentavo::converter {

class RawProcessor : public LibRaw {
  public:
    RawProcessor();

    // Passes our options to LibRaw and identifies the file (with -I the data
    // on standard input instead); LibRaw's result code.
    int identifyFile(const char* path, const CallOptions& call);

    // Make and Model as the file's TIFF tags store them; the normalised names
    // for formats whose tags LibRaw does not report.
    const char* storedMake() const { return storedMake_; }
    const char* storedModel() const { return storedModel_; }

    // What identification found about the last file, kept apart from LibRaw's
    // live record, which LibRaw wipes when a later step (such as reading a
    // damaged thumbnail) fails. Pixel and buffer pointers are cleared; all
    // zero when the file could not be identified.
    const libraw_data_t& identification() const { return *identified_; }

    bool hasThumbnail();
    // Decodes the thumbnail; false with a message when it cannot be read or
    // when LibRaw's reader would run past its buffer.
    bool unpackThumbnail(const char* path);
    // Writes it as stored (JPEG) or as a binary pixmap; false on a write error.
    bool writeThumbnail(FILE* out);
    bool thumbnailIsJpeg() const;

    // Orientation: a flip option replaces the file's, degrees become codes.
    void applyOrientation(int userFlip);

    // False (with a message) when the file is far too small for the image it
    // declares, which only a damaged file is.
    bool plausibleSize(const char* path) const;

    // False (with a message) when a 6x6 pattern names a colour other than
    // red, green and blue: LibRaw keeps whatever a damaged pattern tag says,
    // and the X-Trans interpolation knows only those three.
    bool plausiblePattern(const char* path) const;

    // False (with a message) when a lossy DNG's opcode list claims more
    // entries than the rest of the file holds: LibRaw walks them all before
    // the pixels, with no end but the count, so a damaged count never ends.
    bool plausibleOpcodeList(const char* path);

    // Unpacks the sensor data; false with a message on a decoding error or
    // data LibRaw flagged as corrupt.
    bool unpackRaw(const char* path);

    // Whether unpackRaw reads this file's sensor data with our own loader
    // (uncompressed 16-bit mosaic DNG data, complete in the file) rather
    // than LibRaw's; the result is the same.
    bool readsUncompressedDngItself();

    // The stages, in the pipeline's order. They throw LibRaw_exceptions.
    void copyVisibleArea();
    void repairPixels(const CallOptions& call);
    int interpolationQuality(const CallOptions& call);
    void normaliseBlackLevels(const CallOptions& call);
    // Black subtraction, then white balance and scaling to the 16-bit range,
    // with LibRaw's results. One pass over the image when the multipliers do
    // not depend on its pixels (no automatic white balance, denoising or
    // aberration correction), else the multipliers are measured between the
    // two passes.
    void subtractBlackAndScale();
    void preInterpolate();
    void interpolateLinear() { lin_interpolate(); }
    void interpolateVng() { vng_interpolate(); }
    void interpolatePpg() { ppg_interpolate(); }
    void mixGreens();
    void medianFilter() { median_filter(); }
    // Blends or recovers highlights as the highlight option says; a file
    // whose white balance leaves a colour without range keeps them clipped.
    void highlights(const char* path);
    void rotateFuji() { fuji_rotate(); }
    void stretchPixels() { stretch(); }

    bool isSuperCcd() { return is_fuji_rotated() != 0; }
    bool hasNoColourMatrix() const {
        return libraw_internal_data.internal_output_params.raw_color != 0;
    }
    bool mixesGreens() const { return libraw_internal_data.internal_output_params.mix_green != 0; }

    // The image as the demosaic algorithms see it.
    MosaicImage mosaicImage() const;

    // Releases the pixel buffers; the identification stays readable.
    void releaseBuffers();

  protected:
    // LibRaw's scaling loop, run as our parallel pass; while the fused pass
    // is being prepared it only takes note of the multipliers.
    void scale_colors_loop(float scale_mul[4]) override;

  private:
    // LibRaw's progress report of its pre-interpolation; throws a stop.
    void reportPreInterpolation(int step);
    static void onExifTag(void* context, int tag, int type, int length, unsigned order,
                          void* stream, INT64 base);
    static void onDataError(void* context, const char* file, int offset);
    static int onProgress(void* context, LibRaw_progress stage, int iteration, int expected);
    bool patternTagOverruns(int tag, int length) const;
    bool makerNoteScanRunsAway(int tag, void* stream) const;
    bool thumbnailOverrunsBuffer();
    bool highlightsRecoverable() const;
    void storeName(char (&target)[64], void* stream, int length);
    void releaseRawBuffer();
    bool copiesMosaicFrameItself();
    void copyMosaicFrame();
    bool blackBlockFits() const;
    bool blackToSubtract();
    bool multipliersNeedPixels() const;
    void subtractBlackAlone();
    void clearSubtractedBlack();
    int applyLevelsToImage(const LevelPass& pass);
    void keepIdentification(bool identified);
    void loadUncompressedDng();
    bool readUncompressedDngInParallel(bool swap);
    void mapUncompressedRows(int firstRow, int endRow, bool swap);

    char storedMake_[64] = "";
    char storedModel_[64] = "";
    bool exifTagsSeen_ = false;
    const char* refusal_ = nullptr; // why a tag made the open fail
    std::unique_ptr<libraw_data_t> identified_ = std::make_unique<libraw_data_t>();
    std::vector<char> stdinData_;              // the file read from standard input (-I)
    InputDescriptor input_;                    // the file LibRaw reads, while it does
    std::string inputPath_;                    // its path, for messages
    LevelPass* pendingScaling_ = nullptr;      // set while the fused pass is prepared
    void (LibRaw::*libRawLoader_)() = nullptr; // LibRaw's, while ours stands in
};

// The process-wide processor; its identification record stays readable
// after a call until the next file is opened.
RawProcessor& rawProcessor();

} // namespace zentavo::converter
