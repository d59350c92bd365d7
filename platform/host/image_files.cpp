/*
 * Writes a Document as a TIFF through libtiff, or as a PSD with only a composite image, byte by
 * byte. Colour samples are interleaved floats with a nominal range of 0 to 1; packRow and
 * psdSample convert them to the document's depth and turn indexed pixels, held as RGB, back into
 * palette indices. Both writers fill a temporary file and leave it to finish to move it over the
 * target, so a failed write does not damage a file already there. writeTiff takes its pixels from
 * the caller, while writePsd flattens the document itself.
 */
#include "image_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <tiffio.h>

namespace fs = std::filesystem;

namespace zentavo::host {

namespace {

// The temporary file sits beside the target, because a rename cannot cross file systems.
std::string temporaryNameFor(const std::string& path) {
    return path + ".zentavo-part";
}

bool finish(bool written, const std::string& partial, const std::string& path,
            std::string& error) {
    std::error_code fsError;
    if (written)
        fs::rename(partial, path, fsError);
    // A failed rename is treated like a failed write: the partial file goes, and an earlier, more
    // exact message in `error` is kept.
    if (!written || fsError) {
        fs::remove(partial, fsError);
        if (error.empty())
            error = "cannot write " + path;
        return false;
    }
    return true;
}

uint16_t photometricOf(ColorMode mode) {
    switch (mode) {
    case ColorMode::Indexed:
        return PHOTOMETRIC_PALETTE;
    case ColorMode::RGB:
        return PHOTOMETRIC_RGB;
    case ColorMode::CMYK:
        return PHOTOMETRIC_SEPARATED;
    case ColorMode::Lab:
        return PHOTOMETRIC_ICCLAB;
    default:
        // Bitmap, grayscale, duotone and multichannel images all end here, with 0 as black.
        // Channels after the first are declared as extra samples by writeTiff.
        return PHOTOMETRIC_MINISBLACK;
    }
}

// Compares floats exactly, so a pixel must hold the very values of its palette entry. The first of
// equal entries wins, and a colour not in the palette becomes index 0.
int paletteIndex(const Document& document, const float* rgb) {
    for (size_t i = 0; i < document.palette.size(); ++i)
        if (document.palette[i][0] == rgb[0] && document.palette[i][1] == rgb[1] &&
            document.palette[i][2] == rgb[2])
            return int(i);
    return 0;
}

// libtiff copies 1 << bits entries from each array, 256 at 8 bits, so the arrays have full length
// whatever the palette's size, and the bits per sample must be set before this call. Unused
// entries stay black.
void setPalette(TIFF* tiff, const Document& document) {
    std::vector<uint16_t> red(256, 0), green(256, 0), blue(256, 0);
    for (size_t i = 0; i < document.palette.size() && i < 256; ++i) {
        red[i] = uint16_t(std::lround(document.palette[i][0] * 65535));
        green[i] = uint16_t(std::lround(document.palette[i][1] * 65535));
        blue[i] = uint16_t(std::lround(document.palette[i][2] * 65535));
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
}

// One row of samples as the file holds them.
std::vector<uint8_t> packRow(const Document& document, const Layer& pixels, int y, int bits,
                             bool withAlpha) {
    const size_t channels = size_t(document.channelCount());
    const size_t width = size_t(document.width);
    std::vector<uint8_t> row;
    // Pixels are packed from the high bit down and a set bit is white, as the photometric tag
    // says. A width of 10 takes (10 + 7) / 8 = 2 bytes, and pixel 9 is bit 0x80 >> 1 = 0x40 of the
    // second.
    if (bits == 1) {
        row.assign((width + 7) / 8, 0);
        for (size_t x = 0; x < width; ++x)
            if (pixels.colour[size_t(y) * width + x] >= 0.5f)
                row[x / 8] |= uint8_t(0x80 >> (x % 8));
        return row;
    }
    std::vector<float> samples;
    for (size_t x = 0; x < width; ++x) {
        const size_t p = size_t(y) * width + x;
        if (document.mode == ColorMode::Indexed) {
            // Divided by 255 only because the 8-bit step below multiplies by 255 again: index 7
            // comes out as 7 after rounding.
            samples.push_back(float(paletteIndex(document, &pixels.colour[p * 3])) / 255);
        } else {
            for (size_t c = 0; c < channels; ++c)
                samples.push_back(pixels.colour[p * channels + c]);
        }
        if (withAlpha)
            samples.push_back(pixels.alpha[p]);
    }
    row.resize(samples.size() * size_t(bits / 8));
    for (size_t i = 0; i < samples.size(); ++i) {
        const float v = samples[i];
        // Floats are copied without clamping, so values outside 0 to 1 survive at this depth
        // alone. Wider samples stay in the machine's byte order; libtiff swaps them when the
        // file's order differs.
        if (bits == 32) {
            std::memcpy(&row[i * 4], &v, 4);
        } else if (bits == 16) {
            const uint16_t s = uint16_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535));
            std::memcpy(&row[i * 2], &s, 2);
        } else {
            row[i] = uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
        }
    }
    return row;
}

// PSD numbers have their high byte first on every machine, hence shifts and not a memory copy: 258
// in 4 bytes is 0, 0, 1, 2.
void writeBigEndian(std::ofstream& out, uint32_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.put(char((value >> shift) & 0xFF));
}

int psdModeOf(ColorMode mode) {
    switch (mode) {
    case ColorMode::Bitmap:
        return 0;
    case ColorMode::Grayscale:
        return 1;
    case ColorMode::Indexed:
        return 2;
    case ColorMode::RGB:
        return 3;
    case ColorMode::CMYK:
        return 4;
    case ColorMode::Multichannel:
        return 7;
    case ColorMode::Duotone:
        return 8;
    case ColorMode::Lab:
        return 9;
    }
    return 3;
}

// One channel of the composite as the format stores it: bitmap 1 = black,
// CMYK inverted (0 = full ink), indexed as palette indices.
uint32_t psdSample(const Document& document, const Layer& image, size_t p, int channel,
                   float levels) {
    // An index is returned as it is; scaling it by `levels` would point to another colour.
    if (document.mode == ColorMode::Indexed)
        return uint32_t(paletteIndex(document, &image.colour[p * 3]));
    float v = image.colour[p * size_t(document.channelCount()) + size_t(channel)];
    if (document.mode == ColorMode::CMYK || document.mode == ColorMode::Bitmap)
        v = 1 - v;
    // For a CMYK ink of 0.25 at 255 levels, 1 - 0.25 = 0.75 gives 191.25, stored as 191.
    return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * levels));
}

bool writePsdFile(const Document& document, const Layer& image, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const int depth = document.depth;
    // An indexed pixel has three floats in memory but is one channel in the file.
    const int channels = document.mode == ColorMode::Indexed ? 1 : document.channelCount();
    out.write("8BPS", 4);
    writeBigEndian(out, 1, 2);
    // Six reserved bytes, which the format wants to be zero.
    for (int i = 0; i < 6; ++i)
        out.put(0);
    writeBigEndian(out, uint32_t(channels), 2);
    writeBigEndian(out, uint32_t(document.height), 4);
    writeBigEndian(out, uint32_t(document.width), 4);
    writeBigEndian(out, uint32_t(depth), 2);
    writeBigEndian(out, uint32_t(psdModeOf(document.mode)), 2);
    if (document.mode == ColorMode::Indexed) {
        // 768 is 3 * 256: all reds, then all greens, then all blues. Short palettes are filled up
        // with zeros, as the length is fixed.
        writeBigEndian(out, 768, 4);
        for (int c = 0; c < 3; ++c)
            for (size_t i = 0; i < 256; ++i)
                out.put(char(i < document.palette.size()
                                 ? std::lround(document.palette[i][size_t(c)] * 255)
                                 : 0));
    } else {
        writeBigEndian(out, 0, 4);
    }
    writeBigEndian(out, 0, 4); // image resources
    writeBigEndian(out, 0, 4); // layer and mask information
    writeBigEndian(out, 0, 2); // raw image data
    const size_t pixels = document.pixelCount();
    // Channels are stored one after another, each as a whole plane, unlike the interleaved rows of
    // the TIFF writer.
    for (int c = 0; c < channels; ++c) {
        if (depth == 1) {
            for (int y = 0; y < document.height; ++y) {
                // Each row starts on a new byte. With one level psdSample returns just 0 or 1, and
                // 1 is black here, the reverse of packRow.
                std::vector<uint8_t> row(size_t(document.width + 7) / 8, 0);
                for (int x = 0; x < document.width; ++x)
                    if (psdSample(document, image, size_t(y) * size_t(document.width) + size_t(x),
                                  0, 1))
                        row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
                out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
            }
            continue;
        }
        for (size_t p = 0; p < pixels; ++p) {
            if (depth == 32) {
                // Floats skip psdSample, so they are neither clamped nor inverted. Their bits
                // travel in an integer because writeBigEndian shifts.
                float v = image.colour[p * size_t(document.channelCount()) + size_t(c)];
                uint32_t bitsOf;
                std::memcpy(&bitsOf, &v, 4);
                writeBigEndian(out, bitsOf, 4);
            } else {
                writeBigEndian(out, psdSample(document, image, p, c, depth == 16 ? 65535 : 255),
                               depth / 8);
            }
        }
    }
    // A stream stays failed once an operation fails, so a file that could not be opened is also
    // noticed here.
    return bool(out);
}

} // namespace

bool writeTiff(const Document& document, const Layer& pixels, const std::string& path,
               const TiffOptions& options, std::string& error) {
    const std::string partial = temporaryNameFor(path);
    // "wl" and "wb" force little-endian or big-endian output; a plain "w" would follow the
    // machine.
    TIFF* tiff = TIFFOpen(partial.c_str(), options.littleEndian ? "wl" : "wb");
    if (!tiff) {
        error = "cannot create " + path;
        return false;
    }
    const int bits = document.depth;
    const bool indexed = document.mode == ColorMode::Indexed;
    const int colourSamples = indexed ? 1 : document.channelCount();
    const int samples = colourSamples + (options.withAlpha ? 1 : 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(document.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(document.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometricOf(document.mode));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_DOCUMENTNAME, document.title.c_str());
    if (bits == 32)
        TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    if (indexed)
        setPalette(tiff, document);
    if (document.mode == ColorMode::CMYK)
        TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    // The samples that the photometric tag explains by itself; TIFF wants the others declared as
    // extra. RGB with four channels plus alpha has 5 samples, so 2 are extra: one unspecified,
    // then the alpha, which packRow also puts last.
    const int baseSamples = document.mode == ColorMode::RGB || document.mode == ColorMode::Lab ? 3
                            : document.mode == ColorMode::CMYK                                 ? 4
                                                                                               : 1;
    std::vector<uint16_t> extra(size_t(samples - baseSamples), EXTRASAMPLE_UNSPECIFIED);
    if (options.withAlpha && !extra.empty())
        extra.back() = EXTRASAMPLE_UNASSALPHA;
    if (!extra.empty())
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(extra.size()), extra.data());
    // libtiff works out the strip size from the row length, so width, bits and samples must be set
    // by now.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    bool ok = true;
    for (int y = 0; y < document.height && ok; ++y) {
        std::vector<uint8_t> row = packRow(document, pixels, y, bits, options.withAlpha);
        ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    // Closing writes the pending data and the directory, so it must come before finish renames the
    // file, and it is needed after a failed row too.
    TIFFClose(tiff);
    return finish(ok, partial, path, error);
}

// Without `maximizeCompatibility`, a layered document gets a plain white composite in place of its
// picture. A document with just a background is written with its real pixels either way.
bool writePsd(const Document& document, const std::string& path, bool maximizeCompatibility,
              std::string& error) {
    Layer composite = flattened(document);
    // A single layer also counts as layered when it is not a background, which a negative index
    // tells.
    const bool layered = document.layers.size() > 1 || document.backgroundIndex() < 0;
    if (!maximizeCompatibility && layered) {
        // Holds one value for each colour channel. Its size serves as the step from pixel to
        // pixel, so it must equal the composite's floats per pixel.
        const std::vector<float> white = whiteOf(document);
        for (size_t p = 0; p < document.pixelCount(); ++p)
            std::copy(white.begin(), white.end(), composite.colour.begin() + long(p * white.size()));
        quantize(document, composite);
    }
    const std::string partial = temporaryNameFor(path);
    return finish(writePsdFile(document, composite, partial), partial, path, error);
}

} // namespace zentavo::host
