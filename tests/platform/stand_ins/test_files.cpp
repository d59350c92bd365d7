/*
 * Writes small RGB pictures as TIFF or PSD, extracts the JPEG preview of a raw file, and generates
 * repeatable sample values. Both writers take interleaved samples, three per pixel and row by row,
 * which is the layout knownSamples produces. The PSD is assembled as one string in memory and
 * written at the end.
 */
#include "test_files.h"

#include <algorithm>
#include <fstream>
#include <libraw/libraw.h>
#include <memory>
#include <tiffio.h>

namespace fs = std::filesystem;

namespace zentavo::test {

namespace {

// Big-endian, as PSD requires: put(out, 3, 2) appends 00 03. Bits above the requested bytes are
// dropped, so 8-bit samples must be at most 255.
void put(std::string& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out += char((value >> (8 * i)) & 0xFF);
}

// PackBits of one row: literal runs of at most 128 bytes, good enough to be
// read back and to exercise the decoder; repeats become runs.
std::string packRow(const std::string& row) {
    std::string out;
    size_t i = 0;
    while (i < row.size()) {
        size_t run = 1;
        while (i + run < row.size() && run < 128 && row[i + run] == row[i])
            ++run;
        // A run is stored as 1 - run and the byte, so "aaa" becomes FE 61. Runs of one or two gain
        // nothing and go into a literal, stored as length - 1 and the bytes.
        if (run >= 3) {
            out += char(int8_t(1 - int(run)));
            out += row[i];
            i += run;
            continue;
        }
        const size_t literal = std::min<size_t>(128, row.size() - i);
        out += char(literal - 1);
        out += row.substr(i, literal);
        i += literal;
    }
    return out;
}

} // namespace

void writeRgbTiff16(const fs::path& path, int width, int height,
                    const std::vector<uint16_t>& samples) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    std::vector<uint16_t> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        // libtiff takes a non-const buffer, so each row is copied out of the const samples first.
        std::copy_n(samples.begin() + size_t(y) * row.size(), row.size(), row.begin());
        TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
    }
    TIFFClose(tiff);
}

void writeFlatPsd(const fs::path& path, int width, int height, int depth, bool packBits,
                  const std::vector<uint16_t>& samples) {
    std::string out = "8BPS";
    put(out, 1, 2);
    out.append(6, '\0');
    put(out, 3, 2);
    put(out, uint32_t(height), 4);
    put(out, uint32_t(width), 4);
    put(out, uint32_t(depth), 2);
    put(out, 3, 2); // RGB
    put(out, 0, 4); // colour-mode data
    put(out, 4, 4); // image resources: one unknown block's worth of bytes
    out += "abcd";
    put(out, 0, 4); // layers
    put(out, packBits ? 1 : 0, 2);
    std::vector<std::string> rows;
    // The composite is planar: all red rows, then green, then blue.
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < height; ++y) {
            std::string row;
            for (int x = 0; x < width; ++x)
                put(row, samples[(size_t(y) * width + x) * 3 + c], depth / 8);
            rows.push_back(packBits ? packRow(row) : row);
        }
    // PackBits needs the byte counts of all rows ahead of the data, in the same order, so the rows
    // are packed before anything is appended.
    if (packBits)
        for (const std::string& row : rows)
            put(out, uint32_t(row.size()), 2);
    for (const std::string& row : rows)
        out += row;
    std::ofstream(path, std::ios::binary) << out;
}

bool writeEmbeddedJpeg(const fs::path& raw, const fs::path& jpeg) {
    auto reader = std::make_unique<LibRaw>();
    // The order matters: tformat is valid only after unpack_thumb. A preview that is not a JPEG
    // gives false and writes no file.
    return reader->open_file(raw.c_str()) == LIBRAW_SUCCESS &&
           reader->unpack_thumb() == LIBRAW_SUCCESS &&
           reader->imgdata.thumbnail.tformat == LIBRAW_THUMBNAIL_JPEG &&
           reader->dcraw_thumb_writer(jpeg.c_str()) == LIBRAW_SUCCESS;
}

std::vector<uint16_t> knownSamples(int width, int height, int maximum) {
    std::vector<uint16_t> samples(size_t(width) * height * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint16_t((i * 2654435761u) % uint32_t(maximum + 1));
    return samples;
}

} // namespace zentavo::test
