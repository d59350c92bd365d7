/*
 * Checks and decodes flat TIFF and JPEG files into an Image with interleaved samples. Each format
 * has a cheap test that reads only the header and a full reader that also fetches the pixels, and
 * both share one set of limits: tiffShape for TIFF, decodeJpeg for JPEG. Library failures come
 * back as false or an empty optional; libjpeg's are caught with setjmp and longjmp, libtiff's
 * through return values.
 */
#include "flat_readers.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <memory>
#include <tiffio.h>

namespace fs = std::filesystem;

namespace zentavo::cameraraw {

namespace {

// 268,435,456 pixels: an image of 16384 x 16384 just passes.
constexpr int64_t kMaxPixels = int64_t{1} << 28;

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

void quietTiff() {
    // libtiff keeps these handlers globally, so this silences it for the whole process, not just
    // for the file opened next.
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
}

struct TiffShape {
    uint32_t width = 0, height = 0;
    uint16_t samples = 0, bits = 0, planar = 0, photometric = 0;
};

bool tiffShape(TIFF* tiff, TiffShape& shape, std::string& error) {
    // A missing size tag leaves the 0 from TiffShape, which the first test refuses. The defaulted
    // calls supply the TIFF defaults instead, so a file without a bits tag counts as 1-bit and is
    // refused too.
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &shape.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &shape.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &shape.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &shape.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &shape.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &shape.photometric);
    if (!shape.width || !shape.height || int64_t(shape.width) * shape.height > kMaxPixels)
        error = "the TIFF image has no usable size";
    else if (shape.bits != 8 && shape.bits != 16)
        error = "only 8- and 16-bit TIFF images are read";
    else if (shape.samples != 1 && shape.samples != 3 && shape.samples != 4)
        error = "only grey, RGB and RGB with alpha TIFF images are read";
    else if (shape.photometric != PHOTOMETRIC_MINISBLACK && shape.photometric != PHOTOMETRIC_RGB)
        error = "only grey and RGB TIFF images are read";
    else if (shape.planar != PLANARCONFIG_CONTIG || TIFFIsTiled(tiff))
        error = "only interleaved, striped TIFF images are read";
    else
        return true;
    return false;
}

struct JpegErrors {
    // `manager` has to stay the first member: libjpeg hands back a pointer to it, and jpegFailure
    // casts that pointer to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegFailure(j_common_ptr info) {
    // libjpeg's error_exit must not return, and its default version ends the process. This jumps
    // back into decodeJpeg instead.
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Decodes the JPEG at `path`; with `headerOnly` it stops after the header.
bool decodeJpeg(const fs::path& path, bool headerOnly, Image* image) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return false;
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailure;
    errors.manager.output_message = [](j_common_ptr) {};
    // Any libjpeg error below resumes here with a non-zero result. `file` was built before this
    // point, so the return still closes it, and `info` starts zeroed, so it can be destroyed even
    // if creating it failed.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file.get());
    jpeg_read_header(&info, TRUE);
    const bool sane = info.image_width > 0 && info.image_height > 0 &&
                      int64_t(info.image_width) * info.image_height <= kMaxPixels;
    // `image` is null in the header-only call, so this return has to come before the first use of
    // it.
    if (headerOnly || !sane) {
        jpeg_destroy_decompress(&info);
        return sane;
    }
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    // The output fields hold their final values only after jpeg_start_decompress. Size, planes and
    // depth are set before rowBytes() is called in the loop.
    image->width = int(info.output_width);
    image->height = int(info.output_height);
    image->planes = info.output_components;
    image->depth = 8;
    image->samples8.resize(size_t(image->width) * image->height * image->planes);
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines advances output_scanline itself, so the row address is worked out
        // anew on each pass.
        JSAMPROW row = image->samples8.data() + size_t(info.output_scanline) * image->rowBytes();
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

bool readableTiff(const fs::path& path) {
    quietTiff();
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.c_str(), "r"));
    TiffShape shape;
    std::string error;
    return tiff && tiffShape(tiff.get(), shape, error);
}

std::optional<Image> readTiff(const fs::path& path, std::string& error) {
    quietTiff();
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.c_str(), "r"));
    TiffShape shape;
    if (!tiff) {
        error = "cannot open the TIFF file";
        return std::nullopt;
    }
    if (!tiffShape(tiff.get(), shape, error))
        return std::nullopt;
    Image image;
    image.width = int(shape.width);
    image.height = int(shape.height);
    image.planes = shape.samples;
    image.depth = shape.bits;
    const size_t count = size_t(image.width) * image.height * image.planes;
    if (image.depth == 16)
        image.samples16.resize(count);
    else
        image.samples8.resize(count);
    // TIFFReadScanline writes as many bytes as libtiff computes for a row, without knowing the
    // buffer. A mismatch here would shift rows or write past the end of the samples.
    if (TIFFScanlineSize(tiff.get()) != image.rowBytes()) {
        error = "the TIFF rows have an unexpected size";
        return std::nullopt;
    }
    // Rows are read from top to bottom because compressed strips decode sequentially. Sample 0 is
    // passed since tiffShape admits interleaved data only.
    for (int y = 0; y < image.height; ++y)
        if (TIFFReadScanline(tiff.get(), const_cast<void*>(image.row(y)), uint32_t(y), 0) < 0) {
            error = "the TIFF pixel data cannot be read";
            return std::nullopt;
        }
    return image;
}

bool readableJpeg(const fs::path& path) {
    return decodeJpeg(path, true, nullptr);
}

std::optional<Image> readJpeg(const fs::path& path, std::string& error) {
    Image image;
    if (!decodeJpeg(path, false, &image)) {
        error = "the JPEG file cannot be decoded";
        return std::nullopt;
    }
    return image;
}

} // namespace zentavo::cameraraw
