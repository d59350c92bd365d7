/*
 * Converts one raw file to DNG. RawFile owns the LibRaw object and throws unless the pixels were
 * decoded, so the writers start from usable data. Sensor mosaics are copied out with their
 * metadata and an optional preview, while other files, or a request for linear output, go through
 * LibRaw's demosaic. Metadata has to be taken before dcraw_process runs, because that call changes
 * LibRaw's state. convertFile turns exceptions into an error text and commits the temporary file
 * only once everything is written.
 */
#include "conversion.h"

#include "linear_dng.h"
#include "mkraw/mkraw.h"
#include "shared/pending_file.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <libraw/libraw.h>
#include <memory>
#include <stdexcept>

namespace fs = std::filesystem;

namespace zentavo::dngconverter {

namespace {

// LibRaw's flip code as a TIFF orientation.
int tiffOrientation(int flip) {
    // The two numberings agree except for a quarter turn counter-clockwise, which is 5 in LibRaw
    // and 8 in TIFF. Codes not listed count as upright.
    switch (flip) {
    case 3:
        return 3;
    case 5:
        return 8;
    case 6:
        return 6;
    default:
        return 1;
    }
}

std::string libRawError(const char* what, int code) {
    return std::string(what) + ": " + libraw_strerror(code);
}

bool hasMatrix(const libraw_colordata_t& color) {
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i)
            if (color.cam_xyz[c][i] != 0)
                return true;
    return false;
}

std::array<double, 9> colorMatrixOf(const libraw_colordata_t& color) {
    // LibRaw leaves cam_xyz at zero for a camera it has no matrix for, and an all-zero matrix
    // would carry no colour information.
    if (!hasMatrix(color))
        return mkraw::linearSrgbColorMatrix();
    std::array<double, 9> matrix{};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i)
            matrix[size_t(c * 3 + i)] = color.cam_xyz[c][i];
    return matrix;
}

// Camera values of white: the as-shot multipliers inverted, green 1.
std::array<double, 3> neutralOf(const libraw_colordata_t& color) {
    // The as-shot multipliers are used when red and green are positive, otherwise LibRaw's
    // pre_mul. If the chosen set still has a value of zero or less, the neutral is plain 1, 1, 1,
    // which also avoids a division by zero.
    const float* mul = color.cam_mul[0] > 0 && color.cam_mul[1] > 0 ? color.cam_mul : color.pre_mul;
    if (mul[0] <= 0 || mul[1] <= 0 || mul[2] <= 0)
        return {1, 1, 1};
    std::array<double, 3> neutral{};
    // Multipliers of 2, 1 and 1.6 give a neutral of 0.5, 1 and 0.625. The clamp bounds the result
    // for extreme multipliers.
    for (int c = 0; c < 3; ++c)
        neutral[size_t(c)] = std::clamp(double(mul[1]) / mul[c], 0.01, 100.0);
    return neutral;
}

// Holds one opened and unpacked raw file. preview() and linear() both change the LibRaw parameters
// and leave them changed, so use_camera_wb from a preview would still be set in a later linear()
// call. The writers here call only one of them per object.
class RawFile {
  public:
    explicit RawFile(const fs::path& path) : raw_(std::make_unique<LibRaw>()) {
        if (const int code = raw_->open_file(path.c_str()); code != LIBRAW_SUCCESS)
            throw std::runtime_error(libRawError("cannot read the raw file", code));
        if (const int code = raw_->unpack(); code != LIBRAW_SUCCESS)
            throw std::runtime_error(libRawError("cannot decode the raw file", code));
        // LibRaw reports success for some damaged files: it flags corrupt
        // data but goes on, or finds no data and leaves the pixels zero.
        if (raw_->error_count() > 0)
            throw std::runtime_error("cannot decode the raw file: its data is corrupt");
        if (!anyPixelDecoded())
            throw std::runtime_error("cannot decode the raw file: no pixel data was decoded");
    }

    const libraw_data_t& data() const { return raw_->imgdata; }

    bool hasMosaic() const {
        // raw_image is set when the sensor data has one value per pixel. A filters value of 9
        // marks X-Trans and values above 1000 encode a Bayer-type pattern; files that fail the
        // test are written by writeLinear.
        const auto& d = raw_->imgdata;
        return d.rawdata.raw_image && d.idata.colors == 3 &&
               (d.idata.filters == 9 || d.idata.filters > 1000);
    }

    mkraw::Mosaic mosaic() const {
        const auto& d = raw_->imgdata;
        mkraw::Mosaic mosaic;
        mosaic.width = d.sizes.width;
        mosaic.height = d.sizes.height;
        mosaic.layout = layout();
        mosaic.samples.resize(size_t(mosaic.width) * size_t(mosaic.height));
        // raw_pitch counts bytes, while raw_image is indexed in 16-bit samples. A pitch of 12064
        // bytes is 6032 samples, so with a top margin of 20 and a left margin of 16 the first
        // visible pixel is at 20 * 6032 + 16 = 120656.
        const size_t pitch = d.sizes.raw_pitch / sizeof(uint16_t);
        for (int y = 0; y < mosaic.height; ++y) {
            const uint16_t* row =
                d.rawdata.raw_image + size_t(y + d.sizes.top_margin) * pitch + d.sizes.left_margin;
            std::copy(row, row + mosaic.width, mosaic.samples.begin() + size_t(y) * mosaic.width);
        }
        return mosaic;
    }

    // A plain sRGB rendering for the preview, unrotated like the raw data.
    mkraw::RgbImage preview() {
        auto& params = raw_->imgdata.params;
        params.use_camera_wb = 1;
        params.output_color = 1;
        // 16 bits are required, since processed() refuses other depths. Quality 0 picks the fast
        // bilinear demosaic, and flip 0 stops LibRaw from turning the picture, as the orientation
        // travels separately in the options.
        params.output_bps = 16;
        params.user_qual = 0;
        params.user_flip = 0;
        return processed();
    }

    // Demosaiced camera values without white balance, black 0, white 65535.
    LinearImage linear() {
        auto& params = raw_->imgdata.params;
        params.output_color = 0;
        params.output_bps = 16;
        // A gamma of 1 keeps the values linear, and no_auto_bright stops LibRaw from stretching
        // them by the histogram, which would differ from picture to picture.
        params.gamm[0] = params.gamm[1] = 1;
        params.no_auto_bright = 1;
        params.highlight = 0;
        params.user_flip = 0;
        // LibRaw takes a zero in user_mul as unset and would choose multipliers itself, so "no
        // white balance" has to be spelled out as ones.
        for (float& mul : params.user_mul)
            mul = 1;
        const mkraw::RgbImage picture = processed();
        LinearImage image;
        image.width = picture.width;
        image.height = picture.height;
        image.pixels = picture.pixels;
        return image;
    }

  private:
    // The buffer unpack() filled, and the bytes of one pixel in it.
    std::pair<const uint8_t*, size_t> decodedPixels() const {
        const libraw_rawdata_t& r = raw_->imgdata.rawdata;
        const auto bytes = [](const void* data) { return static_cast<const uint8_t*>(data); };
        // unpack() fills the buffer that suits the file, so the first one that is set is used. The
        // size returned covers a whole pixel, for example 6 bytes for three 16-bit colours.
        if (r.raw_image)
            return {bytes(r.raw_image), sizeof(uint16_t)};
        if (r.color3_image)
            return {bytes(r.color3_image), 3 * sizeof(uint16_t)};
        if (r.color4_image)
            return {bytes(r.color4_image), 4 * sizeof(uint16_t)};
        if (r.float_image)
            return {bytes(r.float_image), sizeof(float)};
        if (r.float3_image)
            return {bytes(r.float3_image), 3 * sizeof(float)};
        if (r.float4_image)
            return {bytes(r.float4_image), 4 * sizeof(float)};
        return {nullptr, 0};
    }

    // Whether any pixel of the visible area is not zero.
    bool anyPixelDecoded() const {
        const auto [pixels, pixelBytes] = decodedPixels();
        if (!pixels)
            return false;
        const libraw_image_sizes_t& s = raw_->imgdata.sizes;
        const size_t rowBytes = size_t(s.width) * pixelBytes;
        for (int y = 0; y < s.height; ++y) {
            // Offsets are in bytes here, so raw_pitch is used undivided, unlike in mosaic().
            // Testing bytes works for integer and float buffers alike, and the scan stops at the
            // first row with a non-zero byte. The margins are left out, so values there do not
            // count as a picture.
            const uint8_t* row = pixels + size_t(y + s.top_margin) * s.raw_pitch +
                                 size_t(s.left_margin) * pixelBytes;
            if (std::any_of(row, row + rowBytes, [](uint8_t byte) { return byte != 0; }))
                return true;
        }
        return false;
    }

    mkraw::CfaLayout layout() const {
        const auto& d = raw_->imgdata;
        mkraw::CfaLayout layout;
        if (d.idata.filters == 9) {
            layout.pattern = mkraw::Pattern::XTrans;
            layout.size = 6;
            for (int r = 0; r < 6; ++r)
                for (int c = 0; c < 6; ++c)
                    layout.tile[size_t(r)][size_t(c)] = uint8_t(d.idata.xtrans[r][c]);
            return layout;
        }
        const auto colour = [&](int r, int c) {
            const int value = raw_->FC(r, c);
            // LibRaw may number the second green of a Bayer tile 3. It is folded into kGreen so
            // that the tile names three colours only.
            return value == 3 ? mkraw::kGreen : value;
        };
        layout.size = 2;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                layout.tile[size_t(r)][size_t(c)] = uint8_t(colour(r, c));
        return layout;
    }

    mkraw::RgbImage processed() {
        if (const int code = raw_->dcraw_process(); code != LIBRAW_SUCCESS)
            throw std::runtime_error(libRawError("cannot process the raw file", code));
        int code = LIBRAW_SUCCESS;
        // LibRaw allocates this block and expects it back through dcraw_clear_mem, which the
        // deleter does on the exceptions below as well.
        std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> image(
            raw_->dcraw_make_mem_image(&code), LibRaw::dcraw_clear_mem);
        // The samples are read as 16-bit triples below, so another layout would be misread or
        // overrun.
        if (!image || image->colors != 3 || image->bits != 16)
            throw std::runtime_error(libRawError("cannot render the raw file", code));
        mkraw::RgbImage picture(image->width, image->height);
        const auto* samples = reinterpret_cast<const uint16_t*>(image->data);
        std::copy(samples, samples + picture.pixels.size(), picture.pixels.begin());
        return picture;
    }

    std::unique_ptr<LibRaw> raw_;
};

std::string exifDateTime(time_t timestamp) {
    if (timestamp <= 0)
        return {};
    std::tm local{};
    localtime_r(&timestamp, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
    return text;
}

mkraw::DngOptions mosaicOptions(const libraw_data_t& d, int previewEdge) {
    mkraw::DngOptions options;
    options.make = d.idata.make[0] ? d.idata.make : "Unknown";
    options.model = d.idata.model;
    // The clamp keeps white at 1 or more, so `white - 1` cannot wrap around. Each black level is
    // the common one plus its channel's own, held below white: 512 plus 3 gives 515, and with a
    // maximum of 0 white becomes 1 and black 0.
    const unsigned white = std::clamp(d.color.maximum, 1u, 65535u);
    options.white = uint16_t(white);
    for (int c = 0; c < 4; ++c)
        options.black[size_t(c)] = uint16_t(std::min(d.color.black + d.color.cblack[c], white - 1));
    options.neutral = neutralOf(d.color);
    options.colorMatrix = colorMatrixOf(d.color);
    options.orientation = tiffOrientation(d.sizes.flip);
    options.previewSize = previewEdge;
    options.exposure.dateTime = exifDateTime(d.other.timestamp);
    // The range is tested before the cast. Values LibRaw does not know are zero, and those fields
    // keep their defaults.
    if (d.other.iso_speed >= 1 && d.other.iso_speed <= 65535)
        options.exposure.iso = int(d.other.iso_speed);
    if (d.other.shutter > 0)
        options.exposure.exposureTime = d.other.shutter;
    if (d.other.aperture > 0)
        options.exposure.fNumber = d.other.aperture;
    if (d.other.focal_len > 0)
        options.exposure.focalLength = d.other.focal_len;
    return options;
}

void writeMosaic(RawFile& raw, const fs::path& target, const Request& request) {
    const auto& d = raw.data();
    // Taken before preview() runs: processing overwrites the multipliers, and its user_flip of 0
    // replaces the flip code read here.
    mkraw::DngOptions options =
        mosaicOptions(d, previewEdge(request.preview, d.sizes.width, d.sizes.height));
    try {
        mkraw::validate(options);
    } catch (const mkraw::Error&) {
        // A matrix no camera could have: keep the pixels, give up the colour.
        options.colorMatrix = mkraw::linearSrgbColorMatrix();
    }
    const mkraw::Mosaic mosaic = raw.mosaic();
    if (options.previewSize > 0) {
        const mkraw::RgbImage preview = raw.preview();
        mkraw::writeMosaicDng(target, mosaic, options, &preview);
    } else {
        mkraw::writeMosaicDng(target, mosaic, options);
    }
}

void writeLinear(RawFile& raw, const fs::path& target) {
    // Processing overwrites the multipliers: take the colour data first.
    const auto& d = raw.data();
    const std::array<double, 3> neutral = neutralOf(d.color);
    const std::array<double, 9> colorMatrix = colorMatrixOf(d.color);
    const int orientation = tiffOrientation(d.sizes.flip);
    LinearImage image = raw.linear();
    image.make = d.idata.make[0] ? d.idata.make : "Unknown";
    image.model = d.idata.model;
    image.neutral = neutral;
    image.colorMatrix = colorMatrix;
    image.orientation = orientation;
    writeLinearDng(target, image);
}

} // namespace

fs::path outputPath(const fs::path& raw, const Request& request) {
    // "shots/a.nef" becomes "shots/a.dng", or "out/a.dng" when the output folder is "out".
    const fs::path folder =
        request.outputFolder.empty() ? raw.parent_path() : fs::path(request.outputFolder);
    return folder / raw.filename().replace_extension(".dng");
}

bool convertFile(const fs::path& raw, const Request& request, std::string& error) {
    const fs::path target = outputPath(raw, request);
    std::error_code ignored;
    // A bare file name without an output folder has an empty parent path, which stands for the
    // current directory.
    if (!fs::is_directory(target.parent_path().empty() ? "." : target.parent_path(), ignored)) {
        error = "the output folder " + target.parent_path().string() + " does not exist";
        return false;
    }
    // This happens when a DNG is converted without another folder. equivalent() compares the files
    // themselves, so links and differently spelled paths are caught; a target that does not exist
    // yet gives false.
    if (fs::equivalent(raw, target, ignored)) {
        error = "the DNG would replace the raw file itself; choose another folder";
        return false;
    }
    // Written under a temporary name first, so that a failure leaves no DNG
    // and another process converting the same file never reads half of one.
    PendingFile pending(target.string());
    if (!pending.isOpen()) {
        error = "cannot create " + target.string() + ": " + std::strerror(pending.error());
        return false;
    }
    const fs::path partial = pending.temporaryPath();
    try {
        RawFile file(raw);
        if (request.linear || !file.hasMosaic())
            writeLinear(file, partial);
        else
            writeMosaic(file, partial, request);
        // This works on the DNG already written at the temporary path, so it has to follow the
        // writers and precede the commit.
        if (request.embedOriginal)
            embedOriginalRaw(partial, raw);
    } catch (const std::exception& failure) {
        // Failures of LibRaw, the DNG writers and the embedding all arrive here, and returning now
        // skips the commit.
        error = failure.what();
        return false;
    }
    if (pending.commit())
        return true;
    error = "cannot write " + target.string() + ": " + std::strerror(pending.error());
    return false;
}

} // namespace zentavo::dngconverter
