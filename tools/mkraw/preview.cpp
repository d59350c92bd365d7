/*
 * Turns a full-size picture into a small JPEG held in memory. makePreview picks the size, shrink
 * averages the source down to packed 8-bit rows, and encode feeds those rows to libjpeg. A libjpeg
 * error jumps from onJpegError back into encode, which returns false, and makePreview turns that
 * into an Error carrying the message.
 */
#include "preview.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace zentavo::mkraw {

namespace {

// Area average of the source pixels under each preview pixel, as 8-bit RGB.
std::vector<uint8_t> shrink(const RgbImage& picture, int width, int height) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const int y0 = static_cast<int>(int64_t{y} * picture.height / height);
        // When shrinking, neighbouring spans share their bounds, so each source row is counted
        // once: 5 rows into 2 gives 0-1 and 2-4. The max keeps a span from being empty, which
        // would make count zero below.
        const int y1 = std::max(y0 + 1, static_cast<int>(int64_t{y + 1} * picture.height / height));
        for (int x = 0; x < width; ++x) {
            const int x0 = static_cast<int>(int64_t{x} * picture.width / width);
            const int x1 =
                std::max(x0 + 1, static_cast<int>(int64_t{x + 1} * picture.width / width));
            for (int c = 0; c < 3; ++c) {
                uint64_t sum = 0;
                for (int sy = y0; sy < y1; ++sy)
                    for (int sx = x0; sx < x1; ++sx)
                        sum += picture.at(sx, sy, c);
                const uint64_t count = uint64_t(y1 - y0) * (x1 - x0);
                // Scales 0..65535 to 0..255, rounding to nearest: a mean of 128 gives 0, 129 gives
                // 1 and 65535 gives 255.
                rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    static_cast<uint8_t>((sum / count + 128) / 257);
            }
        }
    }
    return rgb;
}

struct JpegErrorManager {
    // Must stay first: onJpegError casts the pointer to this member back to the whole struct.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onJpegError(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    info->err->format_message(info, manager->message);
    // libjpeg requires that error_exit does not return to it.
    std::longjmp(manager->jump, 1);
}

// libjpeg reports errors by longjmp: this function holds no C++ objects.
// On success *out is a malloc'ed buffer of *size bytes.
bool encode(const uint8_t* rgb, int width, int height, unsigned char** out, unsigned long* size,
            JpegErrorManager* errors) {
    jpeg_compress_struct info;
    info.err = jpeg_std_error(&errors->base);
    errors->base.error_exit = onJpegError;
    if (setjmp(errors->jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space set beforehand, and sets a default quality itself, so jpeg_set_quality
    // has to come after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

JpegPreview makePreview(const RgbImage& picture, int longEdge) {
    JpegPreview preview;
    const int longest = std::max(picture.width, picture.height);
    // Capped at 1 so a small picture is not enlarged. With longEdge 1024, 6000x4000 becomes
    // 1024x683; the max calls below keep a very thin picture at least one pixel across.
    const double factor = std::min(1.0, double(longEdge) / longest);
    preview.width = std::max(1, static_cast<int>(picture.width * factor + 0.5));
    preview.height = std::max(1, static_cast<int>(picture.height * factor + 0.5));
    const std::vector<uint8_t> rgb = shrink(picture, preview.width, preview.height);

    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    JpegErrorManager errors{};
    const bool ok = encode(rgb.data(), preview.width, preview.height, &buffer, &size, &errors);
    if (ok)
        preview.jpeg.assign(buffer, buffer + size);
    std::free(buffer);
    if (!ok)
        throw Error(std::string("cannot encode the preview: ") + errors.message);
    return preview;
}

} // namespace zentavo::mkraw
