#include "converter/pipeline/file_pipeline.h"

#include "converter/colour/hs_adjust.h"
#include "converter/colour/rgb_conversion.h"
#include "converter/common/progress.h"
#include "converter/demosaic/demosaic.h"
#include "converter/output/output_tables.h"
#include "converter/pipeline/demosaic_selection.h"
#include "converter/pipeline/hooks.h"
#include "converter/pipeline/info_text.h"
#include "converter/pipeline/output_naming.h"
#include "converter/pipeline/output_step.h"
#include "converter/pipeline/raw_corrections.h"
#include "converter/pipeline/raw_processor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <utime.h>

namespace zentavo::converter {

namespace {

// An allocation that failed in one of our stages, named as the stage.
struct OutOfMemoryIn {
    const char* stage;
};

const char* exceptionText(LibRaw_exceptions error) {
    switch (error) {
    case LIBRAW_EXCEPTION_IO_EOF:
        return "unexpected end of file";
    case LIBRAW_EXCEPTION_IO_CORRUPT:
    case LIBRAW_EXCEPTION_IO_BADFILE:
        return "corrupt file";
    case LIBRAW_EXCEPTION_TOOBIG:
        return "image too big";
    default:
        return "cannot decode the raw data";
    }
}

// Compares device and inode, so a link or another spelling of the path is still recognised. An
// output file that does not exist yet makes stat() fail, which counts as different.
bool sameFile(const char* first, const char* second) {
    struct stat a {
    }, b{};
    return stat(first, &a) == 0 && stat(second, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

} // namespace

FilePipeline::FilePipeline(const char* path, const CallOptions& call)
    : path_(path), call_(call), raw_(rawProcessor()), watchdog_([this] { raw_.setCancelFlag(); }) {}

FilePipeline::~FilePipeline() {
    raw_.releaseBuffers();
}

// Returns false so that a step can record the failure and end the file in one statement.
bool FilePipeline::fail() {
    status_ = 1;
    return false;
}

bool FilePipeline::stopped() {
    if (stopReason() == StopReason::None)
        return false;
    reportStop(path_);
    fail();
    return true;
}

// For use inside runStages(), where the exception unwinds to decode(), which reports the stop and
// sets the status.
void FilePipeline::stopIfAsked() {
    if (stopReason() != StopReason::None)
        throw LIBRAW_EXCEPTION_CANCELLED_BY_CALLBACK;
}

int FilePipeline::rawImageCount() const {
    return isRaw_ ? int(raw_.imgdata.idata.raw_count) : 0;
}

// A thumbnail-only pass writes its file within identify(), which then returns false, so output()
// is not run twice. The info text is composed for both kinds of pass, but only once an output name
// exists and nothing has failed.
int FilePipeline::run() {
    if (identify() && decode())
        output();
    if (bGetInfo && status_ == 0 && !outputFile_.empty())
        composeInfoText(raw_.imgdata, outputFile_.c_str());
    return status_;
}

// Asked before opening: opening a named pipe waits for a writer, and LibRaw
// can read only what it can seek in.
bool FilePipeline::openInput() {
    struct stat status {};
    if (stat(path_, &status) != 0) {
        std::perror(path_);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        std::fprintf(stderr, "%s: is a folder, not a raw file\n", path_);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        std::fprintf(stderr, "%s: is not a regular file\n", path_);
        return false;
    }
    FILE* input = std::fopen(path_, "rb");
    if (!input) {
        std::perror(path_);
        return false;
    }
    std::fclose(input); // LibRaw opens the file itself
    return true;
}

bool FilePipeline::identify() {
    raw_.releaseBuffers();
    if (stopped())
        return false;
    if (!call_.read_from_stdin && !openInput())
        return fail();
    if (call_.read_from_stdin && options.verbose)
        std::fprintf(stderr, "Reading %s from standard input ...\n", path_);
    const int result = raw_.identifyFile(path_, call_);
    if (stopped())
        return false;
    isRaw_ = result == LIBRAW_SUCCESS && raw_.imgdata.idata.raw_count > 0;
    if (isRaw_)
        raw_.applyOrientation(call_.user_flip);
    if (call_.thumbnail_only)
        return thumbnailOnlyPass();
    if (!isRaw_) {
        std::fprintf(stderr, "Cannot decode file %s\n", path_);
        return fail();
    }
    if (zentavo_outputDNG && !call_.identify_only && !hasDngColorMatrix(options.output_color)) {
        std::fprintf(stderr,
                     "%s: a linear DNG needs an RGB output space (-o 1 to 4), not -o %d\n",
                     path_, options.output_color);
        return fail();
    }
    if (options.verbose)
        std::fprintf(stderr, "Loading %s %s image from %s ...\n", raw_.imgdata.idata.make,
                     raw_.imgdata.idata.model, path_);
    if (call_.identify_only) {
        std::printf("%s is a %s %s image.\n", path_, raw_.imgdata.idata.make,
                    raw_.imgdata.idata.model);
        return false;
    }
    if (call_.timestamp_only) {
        const utimbuf times{raw_.imgdata.other.timestamp, raw_.imgdata.other.timestamp};
        if (utime(path_, &times) != 0) {
            std::perror(path_);
            return fail();
        }
        return false;
    }
    return true;
}

// The thumbnail goes straight to the output step.
bool FilePipeline::thumbnailOnlyPass() {
    if (!isRaw_ || !raw_.hasThumbnail()) {
        std::fprintf(stderr, "%s has no thumbnail.\n", path_);
        return fail();
    }
    if (!raw_.unpackThumbnail(path_))
        return fail();
    // output() records its own failure in status_; the false below only keeps run() from decoding.
    output();
    return false;
}

bool FilePipeline::decode() {
    try {
        return runStages();
    } catch (LibRaw_exceptions error) {
        if (error == LIBRAW_EXCEPTION_CANCELLED_BY_CALLBACK)
            reportStop(path_);
        else if (error == LIBRAW_EXCEPTION_ALLOC || error == LIBRAW_EXCEPTION_MEMPOOL)
            std::fprintf(stderr, "%s: Out of memory in %s\n", path_, "main()");
        else
            std::fprintf(stderr, "%s: %s\n", path_, exceptionText(error));
    } catch (const std::bad_alloc&) {
        // Allocation failures outside colour conversion end up here; convertColours() rethrows its
        // own as OutOfMemoryIn to name the stage.
        std::fprintf(stderr, "%s: Out of memory in %s\n", path_, "main()");
    } catch (const OutOfMemoryIn& failure) {
        std::fprintf(stderr, "%s: Out of memory in %s\n", path_, failure.stage);
    }
    return fail();
}

bool FilePipeline::runStages() {
    libraw_data_t& data = raw_.imgdata;
    if (options.use_camera_matrix && data.color.cmatrix[0][0] > 0.25f) {
        // Later stages restore the colour data from the unpacked copy.
        std::memcpy(data.color.rgb_cam, data.color.cmatrix, sizeof data.color.rgb_cam);
        std::memcpy(data.rawdata.color.rgb_cam, data.color.cmatrix, sizeof data.color.rgb_cam);
        raw_.get_internal_data_pointer()->internal_output_params.raw_color = 0;
    }
    if (!raw_.plausibleSize(path_) || !raw_.plausiblePattern(path_) ||
        !raw_.plausibleOpcodeList(path_) || !raw_.unpackRaw(path_))
        return fail();
    setProgressBar(25, 1);

    const bool corrected = getRawCorrection(data.idata.make, data.idata.model);
    if (corrected) {
        applyCropMargins(data);
        applyFourColorSwitch(data);
    }

    raw_.copyVisibleArea();
    reportStep(stepOfMark(30));
    raw_.repairPixels(call_);
    const int quality = raw_.interpolationQuality(call_);
    raw_.normaliseBlackLevels(call_);
    if (corrected)
        applyBadColorFix(data.color);
    raw_.subtractBlackAndScale();
    reportStep(stepOfMark(40));
    setProgressBar(50, 1);

    raw_.preInterpolate();
    reportStep(stepOfMark(55));
    if (data.idata.filters && !options.document_mode)
        demosaic(quality);
    setProgressBar(100, 1);
    // LibRaw's stages look for a stop themselves; ours are looked after here.
    stopIfAsked();

    raw_.mixGreens();
    if (data.idata.colors == 3)
        raw_.medianFilter();
    raw_.highlights(path_);
    if (call_.use_fuji_rotate)
        raw_.rotateFuji();
    convertColours();
    reportStep(90);
    stopIfAsked();
    if (call_.use_fuji_rotate)
        raw_.stretchPixels();
    image_.image = data.image;
    image_.width = data.sizes.width;
    image_.height = data.sizes.height;
    return true;
}

// Linear, Vng and Ppg run on the processor itself; the others work through a MosaicImage obtained
// for the call. The colour count is read after preInterpolate(), as chooseDemosaic() expects.
void FilePipeline::demosaic(int quality) {
    const libraw_data_t& data = raw_.imgdata;
    switch (chooseDemosaic(quality, data.idata.colors, data.idata.filters, zentavo_BayerQuality)) {
    case DemosaicChoice::Linear:
        raw_.interpolateLinear();
        break;
    case DemosaicChoice::Vng:
        raw_.interpolateVng();
        break;
    case DemosaicChoice::Ppg:
        raw_.interpolatePpg();
        break;
    case DemosaicChoice::Xtrans: {
        MosaicImage mosaic = raw_.mosaicImage();
        xtrans_interpolate_mt(mosaic, xtransPasses(quality, zentavo_HighXTrans != 0));
        break;
    }
    case DemosaicChoice::Lmmse: {
        MosaicImage mosaic = raw_.mosaicImage();
        lmmse_interpolate_mt(mosaic, 0, 0);
        break;
    }
    case DemosaicChoice::AhdMod: {
        MosaicImage mosaic = raw_.mosaicImage();
        ahd_mod_interpolate_mt(mosaic);
        break;
    }
    case DemosaicChoice::Amaze: {
        MosaicImage mosaic = raw_.mosaicImage();
        amaze_interpolate_mt(mosaic);
        break;
    }
    case DemosaicChoice::Afd: {
        MosaicImage mosaic = raw_.mosaicImage();
        afd_interpolate(mosaic, 1);
        break;
    }
    }
}

void FilePipeline::convertColours() {
    libraw_data_t& data = raw_.imgdata;
    // image_ holds only a plain pointer to the histogram; the pipeline owns it, so it lasts until
    // the file is written.
    histogram_ = std::make_unique<Histogram>();
    image_.image = data.image;
    image_.width = data.sizes.width;
    image_.height = data.sizes.height;
    image_.colors = data.idata.colors;
    std::memcpy(image_.rgbCam, data.color.rgb_cam, sizeof image_.rgbCam);
    image_.noColourMatrix = raw_.hasNoColourMatrix();
    image_.outputColor = options.output_color;
    image_.documentMode = options.document_mode;
    std::copy(options.gamm, options.gamm + 6, image_.gamm);
    image_.histogram = histogram_.get();

    try {
        convert_to_rgb_new(image_);
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryIn{"convert_to_rgb()"};
    }
    // Conversion may change the colour count, so it is copied back for the LibRaw stages that
    // follow.
    data.idata.colors = image_.colors;
    // Entries 0 and 1 are the curve's input and stay untouched; only the four values after them
    // return to the process-wide options.
    std::copy(image_.gamm + 2, image_.gamm + 6, options.gamm + 2);

    HsAdjustInput look;
    look.camera = {data.idata.make, data.idata.model, raw_.storedMake(), raw_.storedModel()};
    look.neutralLook = zentavo_neutralLook != 0;
    look.useCameraMatrix = options.use_camera_matrix != 0;
    hs_adjust(image_, look);
}

bool FilePipeline::output() {
    if (stopped())
        return false;
    OutputKind kind = OutputKind::Image;
    if (call_.thumbnail_only)
        kind = raw_.thumbnailIsJpeg() ? OutputKind::JpegThumbnail : OutputKind::PixmapThumbnail;
    else if (zentavo_outputDNG)
        kind = OutputKind::Dng;
    outputFile_ = outputName(zentavo_outputPath, path_, call_.thumbnail_only != 0,
                             outputExtension(kind, options.output_tiff != 0, image_.colors));
    if (outputFile_.empty()) {
        std::fprintf(stderr, "%s: the output name is too long\n", path_);
        return fail();
    }
    if (sameFile(path_, outputFile_.c_str())) {
        // A DNG converted into its own folder would replace the raw file.
        std::fprintf(stderr, "%s: the output would overwrite the raw file\n", path_);
        return fail();
    }
    const bool written = call_.thumbnail_only ? writeThumbnailFile(outputFile_.c_str(),
                                                                   call_.write_to_stdout != 0, raw_)
                                              : writeImage();
    if (written && options.verbose)
        std::fprintf(stderr, "%s: written to %s\n", path_,
                     call_.write_to_stdout ? "standard output" : outputFile_.c_str());
    return written || fail();
}

bool FilePipeline::writeImage() {
    OutputRequest request{path_, outputFile_.c_str(), call_.write_to_stdout != 0, raw_, image_};
    return writeOutputFile(request);
}

} // namespace zentavo::converter
