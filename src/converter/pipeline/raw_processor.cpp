#include "converter/pipeline/raw_processor.h"

#include "converter/common/conversion_stop.h"
#include "converter/common/page_release.h"
#include "converter/common/parallel_rows.h"
#include "shared/text_helpers.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <strings.h>
#include <sys/stat.h>

namespace zentavo::converter {

namespace {

// LibRaw may hold no more than this for the sensor data of one file.
constexpr unsigned kRawMemoryLimitMb = 1024;

// A file holding fewer bytes than one per this many pixels of its raw frame
// cannot contain the image, whatever the compression.
constexpr long long kPixelsPerByteLimit = 128;

constexpr unsigned kXtransFilters = 9;

constexpr int kCfaPatternTag = 0x828e;
constexpr int kKodakPatternTag = 0xfd09;
constexpr int kSixBySixEntries = 36;
// Tags of LibRaw's IFD parser carry the IFD number from bit 20 up, or this
// flag in RW2 files; its EXIF, GPS and Kodak parsers pass theirs plain or
// flagged below bit 20.
constexpr int kRw2IfdFlag = 0x30000;

// An opcode list entry: its identifier, version, flags and parameter size,
// four bytes each, before its parameters.
constexpr long long kOpcodeEntryBytes = 16;

constexpr int kMakerNoteTag = 0x927c;
// LibRaw scans a maker note of these cameras for white balance up to this
// offset (or the image data, if nearer).
constexpr long long kTableMakerNoteScanEnd = 16384;

constexpr int kMakeTag = 0x010f;
constexpr int kModelTag = 0x0110;
constexpr int kAsciiType = 2;

} // namespace

RawProcessor::RawProcessor() {
    set_exifparser_handler(&RawProcessor::onExifTag, this);
    set_dataerror_handler(&RawProcessor::onDataError, this);
    set_progress_handler(&RawProcessor::onProgress, this);
}

RawProcessor& rawProcessor() {
    // On the heap: the object is about a megabyte.
    static std::unique_ptr<RawProcessor> processor = std::make_unique<RawProcessor>();
    return *processor;
}

void RawProcessor::onExifTag(void* context, int tag, int type, int length, unsigned, void* stream,
                             INT64) {
    auto* self = static_cast<RawProcessor*>(context);
    self->exifTagsSeen_ = true;
    // LibRaw's parser fails the open when an exception unwinds through it.
    if (self->patternTagOverruns(tag, length)) {
        self->refusal_ = "corrupt colour filter pattern";
        throw LIBRAW_EXCEPTION_IO_CORRUPT;
    }
    if (self->makerNoteScanRunsAway(tag, stream)) {
        self->refusal_ = "corrupt maker note";
        throw LIBRAW_EXCEPTION_IO_CORRUPT;
    }
    // IFD numbers ride in the high bits; RW2 files flag their first IFD with 0x30000.
    const int family = tag & 0xf0000;
    if (type != kAsciiType || (family != 0 && family != kRw2IfdFlag))
        return;
    if ((tag & 0xffff) == kMakeTag && !self->storedMake_[0])
        self->storeName(self->storedMake_, stream, length);
    else if ((tag & 0xffff) == kModelTag && !self->storedModel_[0])
        self->storeName(self->storedModel_, stream, length);
}

// LibRaw copies a 36-entry pattern tag into its 6x6 pattern with a loop that
// its build leaves unbounded: it runs on through the decoder's state until it
// crashes. LibRaw takes that loop for the Kodak pattern tag, and for the
// CFAPattern tag unless a 6x6 repeat size has set the X-Trans layout before.
bool RawProcessor::patternTagOverruns(int tag, int length) const {
    const bool ifdTag = (tag >> 20) != 0 || (tag & 0xf0000) == kRw2IfdFlag;
    if (!ifdTag || length != kSixBySixEntries)
        return false;
    const int id = tag & 0xffff;
    return id == kKodakPatternTag ||
           (id == kCfaPatternTag && imgdata.idata.filters != kXtransFilters);
}

// Konica and Minolta maker notes that are a plain table ("KC", "MLY") are
// read two bytes at a time until the scan's end; at the end of the file the
// reads no longer move on, so a file that ends before that scans for ever.
// LibRaw reads Nikon, Leica and Nokia notes otherwise.
bool RawProcessor::makerNoteScanRunsAway(int tag, void* stream) const {
    if (tag != kMakerNoteTag)
        return false;
    const char* make = imgdata.idata.make;
    if (!std::strncmp(make, "NIKON", 5) || !strncasecmp(make, "LEICA", 5) ||
        !std::strncmp(make, "Nokia", 5))
        return false;
    auto* input = static_cast<LibRaw_abstract_datastream*>(stream);
    char start[3] = {};
    const INT64 position = input->tell();
    input->read(start, 1, sizeof start);
    input->seek(position, SEEK_SET);
    if (std::strncmp(start, "KC", 2) && std::strncmp(start, "MLY", 3))
        return false;
    const long long scanEnd =
        std::min(kTableMakerNoteScanEnd, (long long)libraw_internal_data.unpacker_data.data_offset);
    return input->size() < scanEnd;
}

void RawProcessor::storeName(char (&target)[64], void* stream, int length) {
    const int count = std::clamp(length, 0, int(sizeof target) - 1);
    auto* input = static_cast<LibRaw_abstract_datastream*>(stream);
    const int read = count > 0 ? input->read(target, 1, size_t(count)) : 0;
    target[std::max(read, 0)] = '\0';
}

void RawProcessor::onDataError(void* context, const char* file, int offset) {
    const auto* self = static_cast<const RawProcessor*>(context);
    if (file && std::strcmp(file, self->input_.name()) == 0)
        file = self->inputPath_.c_str();
    if (offset < 0)
        std::fprintf(stderr, "%s: unexpected end of file\n", file ? file : "");
    else
        std::fprintf(stderr, "%s: corrupt data at offset %d\n", file ? file : "", offset);
}

// LibRaw reports its stages here, and ends the stage when told to stop.
int RawProcessor::onProgress(void*, LibRaw_progress, int, int) {
    noteProgress();
    return stopReason() != StopReason::None;
}

int RawProcessor::identifyFile(const char* path, const CallOptions& call) {
    clearCancelFlag(); // a stop of the previous file LibRaw did not take up
    storedMake_[0] = storedModel_[0] = '\0';
    exifTagsSeen_ = false;
    refusal_ = nullptr;

    libraw_output_params_t& p = imgdata.params;
    p.half_size = options.half_size;
    p.four_color_rgb = options.four_color_rgb;
    p.use_auto_wb = options.use_auto_wb;
    p.use_camera_wb = options.use_camera_wb;
    p.use_camera_matrix = options.use_camera_matrix;
    p.output_color = options.output_color;
    p.output_bps = options.output_bps;
    p.output_tiff = options.output_tiff;
    std::copy(options.gamm, options.gamm + 6, p.gamm);
    p.no_auto_bright = options.no_auto_bright;
    p.bright = options.bright;
    p.highlight = options.highlight;
    p.med_passes = options.med_passes;
    p.threshold = options.threshold;
    p.shot_select = unsigned(options.shot_select);
    std::copy(options.aber, options.aber + 4, p.aber);
    std::copy(options.greybox, options.greybox + 4, p.greybox);
    std::copy(options.user_mul, options.user_mul + 4, p.user_mul);
    p.user_flip = -1; // applied by applyOrientation
    p.user_qual = call.user_qual;
    p.user_black = call.user_black;
    p.user_sat = call.user_sat;
    p.use_fuji_rotate = call.use_fuji_rotate;
    p.adjust_maximum_thr = 0;
    p.max_raw_memory_mb = kRawMemoryLimitMb;
    p.no_auto_scale = options.document_mode >= 2;

    int result;
    if (call.read_from_stdin) {
        // LibRaw needs to seek: the whole stream is read first.
        stdinData_.assign(std::istreambuf_iterator<char>(std::cin), {});
        result = stdinData_.empty() ? LIBRAW_IO_ERROR
                                    : open_buffer(stdinData_.data(), stdinData_.size());
    } else {
        inputPath_ = path;
        result = input_.open(path) ? open_file(input_.name()) : open_file(path);
        if (result != LIBRAW_SUCCESS)
            input_.close();
    }
    if (refusal_)
        std::fprintf(stderr, "%s: %s\n", path, refusal_);
    if (result == LIBRAW_SUCCESS && !exifTagsSeen_) {
        // Formats without TIFF tags: the normalised names are all there is.
        sprintf_s(storedMake_, sizeof storedMake_, "%s", imgdata.idata.make);
        sprintf_s(storedModel_, sizeof storedModel_, "%s", imgdata.idata.model);
    }
    keepIdentification(result == LIBRAW_SUCCESS);
    return result;
}

void RawProcessor::keepIdentification(bool identified) {
    libraw_data_t& kept = *identified_;
    std::memset(&kept, 0, sizeof kept);
    if (!identified)
        return;
    kept = imgdata;
    kept.image = nullptr;
    kept.thumbnail.thumb = nullptr;
    kept.color.profile = nullptr;
    kept.parent_class = nullptr;
    std::memset(&kept.params, 0, sizeof kept.params);
    std::memset(&kept.rawdata, 0, sizeof kept.rawdata);
}

void RawProcessor::applyOrientation(int userFlip) {
    int flip = userFlip >= 0 ? userFlip : imgdata.sizes.flip;
    switch ((flip + 3600) % 360) {
    case 90:
        flip = 6;
        break;
    case 180:
        flip = 3;
        break;
    case 270:
        flip = 5;
        break;
    default:
        break;
    }
    imgdata.sizes.flip = imgdata.rawdata.sizes.flip = flip;
}

bool RawProcessor::hasThumbnail() {
    return libraw_internal_data.internal_data.toffset > 0 && imgdata.thumbnail.tlength > 0;
}

// LibRaw's reader of thumbnails stored plane by plane makes a buffer of
// colours x width x height bytes, then reads colours x the stored byte count
// into it, as far as the file goes.
bool RawProcessor::thumbnailOverrunsBuffer() {
    LibRaw_abstract_datastream* input = libraw_internal_data.internal_data.input;
    if (write_thumb != &RawProcessor::layer_thumb || thumb_load_raw || !input)
        return false;
    const long long colours = libraw_internal_data.unpacker_data.thumb_misc >> 5 & 7;
    if (colours != 1 && colours != 3)
        return false; // LibRaw refuses these before reading
    const libraw_thumbnail_t& thumb = imgdata.thumbnail;
    const long long buffer = colours * thumb.twidth * thumb.theight;
    const long long left =
        std::max<long long>(0, input->size() - libraw_internal_data.internal_data.toffset);
    return std::min(colours * thumb.tlength, left) > buffer;
}

bool RawProcessor::unpackThumbnail(const char* path) {
    if (thumbnailOverrunsBuffer()) {
        std::fprintf(stderr, "%s: corrupt thumbnail\n", path);
        return false;
    }
    const int result = unpack_thumb();
    if (result == LIBRAW_CANCELLED_BY_CALLBACK) {
        reportStop(path);
        return false;
    }
    if (result != LIBRAW_SUCCESS) {
        std::fprintf(stderr, "%s: %s\n", path, libraw_strerror(result));
        return false;
    }
    return true;
}

bool RawProcessor::thumbnailIsJpeg() const {
    return imgdata.thumbnail.tformat == LIBRAW_THUMBNAIL_JPEG;
}

bool RawProcessor::writeThumbnail(FILE* out) {
    const libraw_thumbnail_t& thumb = imgdata.thumbnail;
    if (thumb.tformat == LIBRAW_THUMBNAIL_BITMAP) {
        std::fprintf(out, "P6\n%d %d\n255\n", thumb.twidth, thumb.theight);
    }
    return std::fwrite(thumb.thumb, 1, thumb.tlength, out) == thumb.tlength;
}

bool RawProcessor::plausibleSize(const char* path) const {
    struct stat info {};
    if (stat(path, &info) != 0)
        return true; // the opening step has reported it already
    const long long pixels = (long long)imgdata.sizes.raw_width * imgdata.sizes.raw_height;
    if (pixels <= kPixelsPerByteLimit * (long long)info.st_size)
        return true;
    std::fprintf(stderr, "%s: file of %lld bytes is too small for a %dx%d image\n", path,
                 (long long)info.st_size, imgdata.sizes.raw_width, imgdata.sizes.raw_height);
    return false;
}

bool RawProcessor::plausiblePattern(const char* path) const {
    if (imgdata.idata.filters != kXtransFilters)
        return true;
    for (const auto& row : imgdata.idata.xtrans)
        for (const char colour : row)
            if (colour < 0 || colour > 2) {
                std::fprintf(stderr, "%s: corrupt colour filter pattern\n", path);
                return false;
            }
    return true;
}

bool RawProcessor::plausibleOpcodeList(const char* path) {
    libraw_decoder_info_t decoder{};
    if (get_decoder_info(&decoder) != LIBRAW_SUCCESS || !decoder.decoder_name ||
        std::strcmp(decoder.decoder_name, "lossy_dng_load_raw()") != 0)
        return true;
    const INT64 start = libraw_internal_data.unpacker_data.meta_offset;
    LibRaw_abstract_datastream* input = libraw_internal_data.internal_data.input;
    if (start <= 0 || !input)
        return true; // no list
    // Read as LibRaw reads it: big-endian, bytes beyond the end as 0xff.
    unsigned char bytes[4] = {0xff, 0xff, 0xff, 0xff};
    const INT64 position = input->tell();
    input->seek(start, SEEK_SET);
    input->read(bytes, 1, sizeof bytes);
    input->seek(position, SEEK_SET);
    const long long count =
        (long long)bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | (long long)bytes[3];
    const long long left = input->size() - start - (long long)sizeof bytes;
    if (count * kOpcodeEntryBytes <= left)
        return true;
    std::fprintf(stderr, "%s: corrupt DNG opcode list (%lld entries in %lld bytes)\n", path, count,
                 std::max(left, 0LL));
    return false;
}

bool RawProcessor::unpackRaw(const char* path) {
    // Ours stands in for LibRaw's loader only during unpack(), which still
    // does the allocation and bookkeeping around it.
    const auto ownLoader = static_cast<void (LibRaw::*)()>(&RawProcessor::loadUncompressedDng);
    libRawLoader_ = load_raw;
    if (readsUncompressedDngItself())
        load_raw = ownLoader;
    const int result = unpack();
    if (load_raw == ownLoader)
        load_raw = libRawLoader_;
    if (result == LIBRAW_CANCELLED_BY_CALLBACK) {
        reportStop(path);
        return false;
    }
    if (result == LIBRAW_UNSUFFICIENT_MEMORY || result == LIBRAW_MEMPOOL_OVERFLOW) {
        std::fprintf(stderr, "%s: Out of memory in %s\n", path, "main()");
        return false;
    }
    if (result != LIBRAW_SUCCESS) {
        std::fprintf(stderr, "%s: %s\n", path, libraw_strerror(result));
        return false;
    }
    if (error_count() > 0) {
        std::fprintf(stderr, "%s: the raw data is corrupt\n", path);
        return false;
    }
    return true;
}

void RawProcessor::copyVisibleArea() {
    raw2image_start();
    if (copiesMosaicFrameItself()) {
        copyMosaicFrame();
    } else {
        const int result = raw2image_ex(0);
        if (result == LIBRAW_CANCELLED_BY_CALLBACK)
            throw LIBRAW_EXCEPTION_CANCELLED_BY_CALLBACK;
        if (result == LIBRAW_UNSUFFICIENT_MEMORY)
            throw LIBRAW_EXCEPTION_ALLOC;
        if (result != LIBRAW_SUCCESS)
            throw LIBRAW_EXCEPTION_DECODE_RAW;
    }
    releaseRawBuffer();
}

// LibRaw's copy of a plain mosaic frame, without crop, Fuji layout or a
// maker's own correction, is all we do ourselves. LibRaw's takes its thread
// pool, which then spins on the processors our next stages need, and at half
// size, where two sites of one colour meet in a pixel, its threads race for
// that pixel at the edges of their shares; ours keeps the order of the rows.
bool RawProcessor::copiesMosaicFrameItself() {
    const unsigned* crop = imgdata.params.cropbox;
    const bool cropped = ~crop[2] && ~crop[3];
    libraw_decoder_info_t decoder{};
    return (imgdata.progress_flags & LIBRAW_PROGRESS_THUMB_MASK) >= LIBRAW_PROGRESS_LOAD_RAW &&
           imgdata.rawdata.raw_image && (imgdata.idata.filters || imgdata.idata.colors == 1) &&
           !libraw_internal_data.internal_output_params.fuji_width && !cropped &&
           !is_phaseone_compressed() && get_decoder_info(&decoder) == LIBRAW_SUCCESS &&
           decoder.decoder_name && std::strcmp(decoder.decoder_name, "canon_600_load_raw()") != 0;
}

namespace {

// Even, so that both rows of a half-size pixel are in one block, in order.
constexpr int kCopyBlockRows = 16;
// Columns after which every pattern's colours repeat: 2 for Bayer, 6 for
// X-Trans, 16 for LibRaw's own 16 x 16 table.
constexpr int kColourPeriod = 48;

} // namespace

void RawProcessor::copyMosaicFrame() {
    const libraw_image_sizes_t& sizes = imgdata.sizes;
    if (imgdata.image) {
        free(imgdata.image);
        imgdata.image = nullptr;
    }
    imgdata.image = static_cast<ushort(*)[4]>(
        calloc(std::size_t(sizes.iwidth) * sizes.iheight, sizeof *imgdata.image));
    if (!imgdata.image)
        throw LIBRAW_EXCEPTION_ALLOC;
    const int shrink = libraw_internal_data.internal_output_params.shrink;
    const int rows = std::min<int>(sizes.height, sizes.raw_height - sizes.top_margin);
    const int cols = std::min<int>(sizes.width, sizes.raw_width - sizes.left_margin);
    const ushort* raw = imgdata.rawdata.raw_image;
    parallelRows(std::max(rows, 0), kCopyBlockRows, [&](int firstRow, int endRow, int) {
        for (int row = firstRow; row < endRow; ++row) {
            const ushort* from = raw +
                                 std::size_t(row + sizes.top_margin) * sizes.raw_pitch / 2 +
                                 sizes.left_margin;
            ushort(*to)[4] = imgdata.image + std::size_t(row >> shrink) * sizes.iwidth;
            int colour[kColourPeriod];
            for (int col = 0; col < kColourPeriod; ++col)
                colour[col] = fcol(row, col);
            for (int col = 0, inPeriod = 0; col < cols; ++col) {
                to[col >> shrink][colour[inPeriod]] = from[col];
                if (++inPeriod == kColourPeriod)
                    inPeriod = 0;
            }
        }
    });
    imgdata.progress_flags = LIBRAW_PROGRESS_START | LIBRAW_PROGRESS_OPEN |
                             LIBRAW_PROGRESS_RAW2_IMAGE | LIBRAW_PROGRESS_IDENTIFY |
                             LIBRAW_PROGRESS_SIZE_ADJUST | LIBRAW_PROGRESS_LOAD_RAW;
}

void RawProcessor::releaseRawBuffer() {
    libraw_rawdata_t& raw = imgdata.rawdata;
    if (raw.raw_alloc) {
        returnPagesInParallel(raw.raw_alloc);
        free(raw.raw_alloc);
    }
    raw.raw_alloc = nullptr;
    raw.raw_image = nullptr;
    raw.color4_image = nullptr;
    raw.color3_image = nullptr;
    raw.float_image = nullptr;
    raw.float3_image = nullptr;
    raw.float4_image = nullptr;
}

void RawProcessor::repairPixels(const CallOptions& call) {
    if (libraw_internal_data.internal_output_params.zero_is_bad)
        remove_zeroes();
    if (call.bad_pixels)
        bad_pixels(call.bad_pixels);
    if (call.dark_frame)
        subtract(call.dark_frame);
}

int RawProcessor::interpolationQuality(const CallOptions& call) {
    if (call.user_qual >= 0)
        return call.user_qual;
    return isSuperCcd() ? 2 : 3;
}

void RawProcessor::normaliseBlackLevels(const CallOptions& call) {
    adjust_bl();
    if (call.user_sat > 0)
        imgdata.color.maximum = unsigned(call.user_sat);
}

namespace {

// LibRaw's black pattern block follows the four channel levels and the
// block's size in `cblack`.
constexpr unsigned kBlackBlockStart = 6;

BlackLevels blackLevelsOf(const unsigned* cblack) {
    BlackLevels levels;
    std::copy(cblack, cblack + 4, levels.channel);
    if (cblack[4] && cblack[5]) {
        levels.blockRows = cblack[4];
        levels.blockColumns = cblack[5];
        levels.block = cblack + kBlackBlockStart;
    }
    return levels;
}

} // namespace

// A block larger than LibRaw's array (a damaged file) is left to LibRaw's
// own stages, whatever they make of it.
bool RawProcessor::blackBlockFits() const {
    const unsigned* cblack = imgdata.color.cblack;
    return !(cblack[4] && cblack[5]) || static_cast<unsigned long long>(cblack[4]) * cblack[5] <=
                                            LIBRAW_CBLACK_SIZE - kBlackBlockStart;
}

// As in LibRaw: Phase One's compressed decoder has taken the black off.
bool RawProcessor::blackToSubtract() {
    return !is_phaseone_compressed() && blackLevelsOf(imgdata.color.cblack).any();
}

// Automatic white balance measures the black-subtracted pixels; denoising
// and aberration correction work on them inside LibRaw's scaling stage.
bool RawProcessor::multipliersNeedPixels() const {
    const libraw_output_params_t& p = imgdata.params;
    const bool automatic =
        p.use_auto_wb || (p.use_camera_wb && !(imgdata.color.cam_mul[0] > 0.00001f));
    return automatic || p.threshold != 0 || p.aber[0] != 1 || p.aber[2] != 1;
}

int RawProcessor::applyLevelsToImage(const LevelPass& pass) {
    return applyLevels(imgdata.image, imgdata.sizes.iwidth, imgdata.sizes.iheight, pass);
}

// What LibRaw's black subtraction leaves behind besides the pixels.
void RawProcessor::clearSubtractedBlack() {
    libraw_colordata_t& color = imgdata.color;
    color.maximum -= color.black;
    std::fill(std::begin(color.cblack), std::end(color.cblack), 0u);
    color.black = 0;
}

void RawProcessor::subtractBlackAlone() {
    LevelPass pass;
    pass.subtractBlack = blackToSubtract();
    pass.black = blackLevelsOf(imgdata.color.cblack);
    const int largest = applyLevelsToImage(pass);
    if (!pass.subtractBlack) {
        imgdata.color.data_maximum = unsigned(largest);
        return;
    }
    imgdata.color.data_maximum = unsigned(largest) & 0xffff;
    clearSubtractedBlack();
}

void RawProcessor::subtractBlackAndScale() {
    pendingScaling_ = nullptr;
    if (!blackBlockFits()) {
        if (subtract_black_internal() != LIBRAW_SUCCESS)
            throw LIBRAW_EXCEPTION_DECODE_RAW;
        if (!imgdata.params.no_auto_scale)
            scale_colors();
        return;
    }
    if (multipliersNeedPixels()) {
        subtractBlackAlone();
        if (!imgdata.params.no_auto_scale)
            scale_colors();
        return;
    }
    // LibRaw's black levels go when the multipliers are worked out: keep them.
    unsigned black[LIBRAW_CBLACK_SIZE];
    std::copy(std::begin(imgdata.color.cblack), std::end(imgdata.color.cblack), black);
    LevelPass pass;
    pass.subtractBlack = blackToSubtract();
    pass.black = blackLevelsOf(black);
    if (pass.subtractBlack)
        clearSubtractedBlack();
    if (!imgdata.params.no_auto_scale) {
        pendingScaling_ = &pass;
        try {
            scale_colors(); // fills in the multipliers, leaves the pixels
        } catch (...) {
            pendingScaling_ = nullptr;
            throw;
        }
        pendingScaling_ = nullptr;
    }
    const int largest = applyLevelsToImage(pass);
    imgdata.color.data_maximum =
        pass.subtractBlack ? unsigned(largest) & 0xffff : unsigned(largest);
}

void RawProcessor::scale_colors_loop(float scale_mul[4]) {
    if (!blackBlockFits()) {
        LibRaw::scale_colors_loop(scale_mul);
        return;
    }
    LevelPass local;
    LevelPass& pass = pendingScaling_ ? *pendingScaling_ : local;
    pass.scale = true;
    pass.unscaledBlack = blackLevelsOf(imgdata.color.cblack);
    std::copy(scale_mul, scale_mul + 4, pass.multipliers);
    if (!pendingScaling_)
        applyLevelsToImage(pass);
}

namespace {

constexpr int kFoldBlockRows = 32;

} // namespace

// The common case of LibRaw's pre-interpolation, a full-size three-colour
// Bayer image, is a pass over a quarter of the pixels that moves the second
// green into the first; LibRaw makes it on one processor, we on all.
void RawProcessor::preInterpolate() {
    const libraw_output_params_t& params = imgdata.params;
    unsigned& filters = imgdata.idata.filters;
    if (libraw_internal_data.internal_output_params.shrink || filters <= 1000 ||
        imgdata.idata.colors != 3 || params.four_color_rgb || params.half_size) {
        pre_interpolate();
        return;
    }
    reportPreInterpolation(0);
    libraw_internal_data.internal_output_params.mix_green = 0;
    const int width = imgdata.sizes.width;
    const int firstRow = FC(1, 0) >> 1;
    const int pairs = (imgdata.sizes.height - firstRow + 1) / 2;
    ushort(*image)[4] = imgdata.image;
    parallelRows(std::max(pairs, 0), kFoldBlockRows, [&](int firstPair, int endPair, int) {
        for (int pair = firstPair; pair < endPair; ++pair) {
            const int row = firstRow + 2 * pair;
            ushort(*pixel)[4] = image + std::size_t(row) * width;
            for (int col = FC(row, 1) & 1; col < width; col += 2)
                pixel[col][1] = pixel[col][3];
        }
    });
    filters &= ~((filters & 0x55555555U) << 1);
    reportPreInterpolation(1);
}

void RawProcessor::reportPreInterpolation(int step) {
    if (callbacks.progress_cb &&
        callbacks.progress_cb(callbacks.progresscb_data, LIBRAW_PROGRESS_PRE_INTERPOLATE, step, 2))
        throw LIBRAW_EXCEPTION_CANCELLED_BY_CALLBACK;
}

void RawProcessor::mixGreens() {
    if (!mixesGreens())
        return;
    imgdata.idata.colors = 3;
    const size_t count = size_t(imgdata.sizes.height) * imgdata.sizes.width;
    for (size_t i = 0; i < count; ++i) {
        uint16_t* pixel = imgdata.image[i];
        pixel[1] = uint16_t((pixel[1] + pixel[3]) >> 1);
    }
}

void RawProcessor::highlights(const char* path) {
    if (imgdata.params.highlight == 2) {
        blend_highlights();
    } else if (imgdata.params.highlight > 2) {
        if (highlightsRecoverable())
            recover_highlights();
        else
            std::fprintf(stderr, "%s: highlights not recovered: a colour has no white balance\n",
                         path);
    }
}

// LibRaw's recovery divides each sample by 32000 times its colour's
// multiplier, taken as an integer: a multiplier below 1/32000 of the largest
// (a damaged colour matrix or white balance) would divide by zero.
bool RawProcessor::highlightsRecoverable() const {
    for (int c = 0; c < imgdata.idata.colors && c < 4; ++c) {
        const float saturation = 32000 * imgdata.color.pre_mul[c];
        if (!(saturation >= 1 && saturation <= float(INT_MAX / 2)))
            return false;
    }
    return true;
}

MosaicImage RawProcessor::mosaicImage() const {
    MosaicImage mosaic;
    mosaic.image = imgdata.image;
    mosaic.width = imgdata.sizes.width;
    mosaic.height = imgdata.sizes.height;
    mosaic.filters = imgdata.idata.filters;
    std::memcpy(mosaic.xtrans, imgdata.idata.xtrans, sizeof mosaic.xtrans);
    mosaic.colors = imgdata.idata.colors;
    std::memcpy(mosaic.rgbCam, imgdata.color.rgb_cam, sizeof mosaic.rgbCam);
    mosaic.maximum = uint16_t(std::min(imgdata.color.maximum, 65535u));
    return mosaic;
}

void RawProcessor::releaseBuffers() {
    returnPagesInParallel(imgdata.image);
    free_image();
    releaseRawBuffer();
    recycle_datastream();
    input_.close();
    stdinData_.clear();
    stdinData_.shrink_to_fit();
}

} // namespace zentavo::converter
