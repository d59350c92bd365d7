/*
 * Decodes a picture file into 16-bit RGB, choosing the decoder by the file's first bytes rather
 * than its extension. PNG goes through libpng, TIFF through libtiff with a direct path for simple
 * layouts and a general 8-bit one for the rest, and PPM/PGM through a small parser that works on
 * the whole file in memory. The decoders check the size in the header before they allocate pixels,
 * and they spread narrower samples over the full 0..65535 range. Failures they detect are thrown
 * as Error with the path in the message.
 */
#include "image_size.h"
#include "mkraw/mkraw.h"
#include "tiff_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <png.h>

namespace zentavo::mkraw {

namespace {

// ---- PNG ----

// libpng reports errors by longjmp; the calls that may fail run in functions
// that hold no C++ objects, and the message is kept here.
struct PngErrorSink {
    char message[256] = "";
};

// libpng requires that an error handler does not return. The text is copied before the jump, cut
// to fit the sink, so that readPng can put it in its exception afterwards.
void onPngError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngErrorSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
    png_longjmp(png, 1);
}

// Installed so that libpng does not print warnings to stderr; reading goes on after one.
void onPngWarning(png_structp, png_const_charp) {}

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
};

// Reads the header and asks libpng for 8- or 16-bit RGB without alpha.
bool readPngHeader(png_structp png, png_infop info, FILE* file, PngHeader* header) {
    // setjmp gives 0 at first and a nonzero value when onPngError jumps back. The jump target is
    // valid only while this function is running, which is why readPngRows sets its own.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_read_info(png, info);
    // The conversions must be requested after png_read_info and before png_read_update_info; that
    // call makes the bit depth and row size describe the converted rows instead of the stored
    // ones.
    png_set_expand(png); // palette to RGB, low-bit grey to 8 bits, tRNS to alpha
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->bitDepth = png_get_bit_depth(png, info);
    return true;
}

// The caller supplies one pointer per image row, each to a buffer of png_get_rowbytes bytes.
// Reading on to the end chunk also makes damage after the pixel data count as a failure.
bool readPngRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

RgbImage readPng(const std::filesystem::path& path) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw Error("cannot open " + path.string() + ": " + std::strerror(errno));
    PngErrorSink sink;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Frees the libpng structs on return and on each throw below. It holds the addresses of both
    // pointers, so a null info is fine, and being declared after sink and file it is destroyed
    // before them.
    struct Release {
        png_structp* png;
        png_infop* info;
        ~Release() { png_destroy_read_struct(png, info, nullptr); }
    } release{&png, &info};
    // One test covers both allocations, since info stays null when png could not be created.
    if (!info)
        throw Error("out of memory reading " + path.string());

    PngHeader header;
    if (!readPngHeader(png, info, file.get(), &header))
        throw Error(path.string() + ": not a readable PNG: " + sink.message);
    checkImageSize(header.width, header.height, "picture");
    const size_t bytesPerSample = header.bitDepth == 16 ? 2 : 1;
    const size_t rowBytes = png_get_rowbytes(png, info);
    // The copy loop below assumes exactly three channels and no padding: a 100-pixel row must be
    // 300 bytes at 8 bits or 600 at 16.
    if (rowBytes != header.width * 3 * bytesPerSample)
        throw Error(path.string() + ": unexpected PNG layout");
    // The row pointers refer into this single block, so it must not be resized once they are set.
    std::vector<png_byte> data(rowBytes * header.height);
    std::vector<png_bytep> rows(header.height);
    for (png_uint_32 y = 0; y < header.height; ++y)
        rows[y] = data.data() + y * rowBytes;
    if (!readPngRows(png, rows.data()))
        throw Error(path.string() + ": broken PNG: " + sink.message);

    RgbImage image(static_cast<int>(header.width), static_cast<int>(header.height));
    // PNG stores the high byte first, so bytes 0x12 and 0x34 give 0x1234 on any machine. For 8-bit
    // data, 255 * 257 = 65535 keeps white at full scale.
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = bytesPerSample == 2
                              ? static_cast<uint16_t>(data[2 * i] << 8 | data[2 * i + 1])
                              : static_cast<uint16_t>(data[i] * 257);
    return image;
}

// ---- TIFF ----

// 8-bit RGBA through libtiff's general reader, for layouts read otherwise.
RgbImage readTiffAsRgba(TiffFile& tiff, uint32_t width, uint32_t height) {
    std::vector<uint32_t> rgba(static_cast<size_t>(width) * height);
    // The orientation argument puts the top row first, as RgbImage needs; libtiff's plain RGBA
    // call starts at the bottom.
    tiff.check(TIFFReadRGBAImageOriented(tiff.get(), width, height, rgba.data(),
                                         ORIENTATION_TOPLEFT, 0) == 1,
               "cannot read the picture");
    RgbImage image(static_cast<int>(width), static_cast<int>(height));
    for (size_t i = 0; i < rgba.size(); ++i) {
        image.pixels[3 * i] = static_cast<uint16_t>(TIFFGetR(rgba[i]) * 257);
        image.pixels[3 * i + 1] = static_cast<uint16_t>(TIFFGetG(rgba[i]) * 257);
        image.pixels[3 * i + 2] = static_cast<uint16_t>(TIFFGetB(rgba[i]) * 257);
    }
    return image;
}

RgbImage readTiff(const std::filesystem::path& path) {
    TiffFile tiff(path, "r");
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    TIFF* t = tiff.get();
    tiff.check(TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
                   TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height) == 1,
               "no image size");
    checkImageSize(width, height, "picture");
    // The Defaulted calls fill in the TIFF default when a tag is absent. Photometric is read
    // without that, so a file lacking the tag keeps the initial value and is treated as grey.
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);

    // More than three samples are accepted: the extra ones, such as alpha, are stepped over when
    // pixels are indexed.
    const bool rgb = photometric == PHOTOMETRIC_RGB && samples >= 3;
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK && samples >= 1;
    const bool plain = (bits == 8 || bits == 16) && (rgb || grey) && format == SAMPLEFORMAT_UINT &&
                       planar == PLANARCONFIG_CONTIG && !TIFFIsTiled(t);
    // Palette, tiled, planar or low-bit files can go through the RGBA reader, which yields 8 bits
    // per channel. Deeper files are refused instead, as they would lose precision there.
    if (!plain) {
        if (bits > 8)
            throw Error(path.string() + ": unsupported TIFF layout (16-bit pictures must be "
                                        "RGB or grey, unsigned, interleaved, in strips)");
        return readTiffAsRgba(tiff, width, height);
    }

    RgbImage image(static_cast<int>(width), static_cast<int>(height));
    std::vector<uint8_t> line(TIFFScanlineSize64(t));
    const size_t bytes = bits / 8;
    // Guards the indexing below: the last sample read from a row lies within width * samples *
    // bytes.
    if (line.size() < size_t{width} * samples * bytes)
        throw Error(path.string() + ": unexpected TIFF layout");
    for (uint32_t y = 0; y < height; ++y) {
        tiff.check(TIFFReadScanline(t, line.data(), y, 0) == 1,
                   "cannot read row " + std::to_string(y));
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // For 16-bit RGBA, pixel 2 and channel 1 give (2 * 4 + 1) * 2 = byte 18. Grey uses
                // its first sample for all three channels.
                const size_t index = (size_t{x} * samples + (rgb ? c : 0)) * bytes;
                uint16_t value = line[index];
                if (bytes == 2) // libtiff hands out samples in the machine's order
                    std::memcpy(&value, &line[index], 2);
                else
                    value = static_cast<uint16_t>(value * 257);
                image.at(static_cast<int>(x), static_cast<int>(y), c) = value;
            }
    }
    return image;
}

// ---- PPM / PGM ----

class PnmParser {
  public:
    PnmParser(const std::filesystem::path& path, std::string data)
        : path_(path), data_(std::move(data)) {}

    // Needs data that starts with P5 or P6, which readPicture has established. The three header
    // numbers are read in the order they are declared, each call moving pos_ forward.
    RgbImage parse() {
        const bool colour = data_[1] == '6';
        const long width = number(), height = number(), maxValue = number();
        if (maxValue < 1 || maxValue > 65535)
            fail("maximum value out of range");
        checkImageSize(width, height, "picture");
        // Exactly one byte is skipped, because the first sample may itself have the value of a
        // whitespace character.
        ++pos_; // the single whitespace before the samples
        const size_t channels = colour ? 3 : 1, bytes = maxValue > 255 ? 2 : 1;
        const size_t needed = size_t(width) * height * channels * bytes;
        // The position is tested first: if the header ends the file, pos_ is one past the size and
        // the unsigned subtraction would wrap around.
        if (pos_ > data_.size() || data_.size() - pos_ < needed)
            fail("file is shorter than its header says");
        RgbImage image(static_cast<int>(width), static_cast<int>(height));
        const auto* in = reinterpret_cast<const uint8_t*>(data_.data() + pos_);
        for (size_t i = 0; i < size_t(width) * height; ++i)
            for (size_t c = 0; c < 3; ++c) {
                const size_t sample = i * channels + (colour ? c : 0);
                const unsigned value =
                    bytes == 2 ? (in[2 * sample] << 8 | in[2 * sample + 1]) : in[sample];
                // Rescales with rounding, after limiting samples to the stated maximum. With
                // maximum 1023, 512 becomes (512 * 65535 + 511) / 1023 = 32800. The largest sum,
                // 65535 * 65535 + 32767, still fits in 32 unsigned bits.
                image.pixels[i * 3 + c] = static_cast<uint16_t>(
                    (std::min<unsigned>(value, maxValue) * 65535u + maxValue / 2) / maxValue);
            }
        return image;
    }

  private:
    [[noreturn]] void fail(const std::string& why) const {
        throw Error(path_.string() + ": not a readable PPM/PGM: " + why);
    }

    // Takes at most nine digits, so the result fits even a 32-bit long. A tenth digit, a sign or a
    // missing number ends in fail.
    long number() {
        for (;;) { // whitespace and comments
            while (pos_ < data_.size() && std::isspace(static_cast<unsigned char>(data_[pos_])))
                ++pos_;
            if (pos_ < data_.size() && data_[pos_] == '#')
                while (pos_ < data_.size() && data_[pos_] != '\n')
                    ++pos_;
            else
                break;
        }
        long value = 0;
        size_t digits = 0;
        while (pos_ < data_.size() && std::isdigit(static_cast<unsigned char>(data_[pos_])) &&
               digits < 9) {
            value = value * 10 + (data_[pos_++] - '0');
            ++digits;
        }
        if (digits == 0 ||
            (pos_ < data_.size() && std::isdigit(static_cast<unsigned char>(data_[pos_]))))
            fail("bad header");
        return value;
    }

    std::filesystem::path path_;
    std::string data_;
    // Starts just behind the two-character magic number.
    size_t pos_ = 2;
};

std::string readStart(const std::filesystem::path& path, size_t count) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error("cannot open " + path.string() + ": " + std::strerror(errno));
    std::string start(count, '\0');
    in.read(start.data(), static_cast<std::streamsize>(count));
    // A file shorter than count gives a shorter string rather than an error, so callers must test
    // the size.
    start.resize(static_cast<size_t>(in.gcount()));
    return start;
}

RgbImage readPnm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A failed open leaves the fail bit set without end-of-file, and is caught here before the
    // parser sees empty data.
    if (!in.eof() && in.fail())
        throw Error("cannot read " + path.string());
    return PnmParser(path, std::move(data)).parse();
}

} // namespace

RgbImage readPicture(const std::filesystem::path& path) {
    // Tested before opening, since some systems let a folder be opened as a stream and fail only
    // on reading.
    if (std::filesystem::is_directory(path))
        throw Error(path.string() + " is a folder, not a picture");
    const std::string start = readStart(path, 8);
    if (start.size() >= 8 &&
        png_sig_cmp(reinterpret_cast<png_const_bytep>(start.data()), 0, 8) == 0)
        return readPng(path);
    // The explicit length 4 is needed because the signatures contain a zero byte, at which a plain
    // C string comparison would stop.
    if (start.size() >= 4 &&
        (start.compare(0, 4, "II*\0", 4) == 0 || start.compare(0, 4, "MM\0*", 4) == 0))
        return readTiff(path);
    if (start.size() >= 2 && start[0] == 'P' && (start[1] == '5' || start[1] == '6'))
        return readPnm(path);
    throw Error(path.string() + ": not a PNG, TIFF or binary PPM/PGM picture");
}

} // namespace zentavo::mkraw
