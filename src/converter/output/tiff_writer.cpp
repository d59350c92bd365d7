/*
 * Streams the image in one pass: header, optional ICC profile, then the rows from top to bottom,
 * each sample looked up in the tone curve. One row buffer is reused throughout. The order on the
 * stream is fixed, because the TIFF header already states where profile and pixels begin.
 */
#include "converter/output/tiff_writer.h"

#include "converter/output/tiff_header.h"
#include "converter/output/tone_curve.h"

#include <cstdlib>
#include <memory>
#include <new>

namespace zentavo::converter {

namespace {

bool writeHeader(const OutputImage& output) {
    std::FILE* out = output.output;
    if (output.outputTiff) {
        tiff_hdr header;
        tiff_head_new(output, header, 1);
        if (std::fwrite(header.bytes.data(), 1, header.bytes.size(), out) != header.bytes.size())
            return false;
        const auto& profile = output.iccProfile;
        return profile.empty() ||
               std::fwrite(profile.data(), 1, profile.size(), out) == profile.size();
    }
    // 65535 for 16 bits, 255 for 8.
    const int maxValue = (1 << output.outputBps) - 1;
    if (output.colors > 3)
        return std::fprintf(
                   out, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL %d\nTUPLTYPE %s\nENDHDR\n",
                   output.width, output.height, output.colors, maxValue, output.colorLetters) > 0;
    // The integer division picks the pixmap kind: one channel gives 1 / 2 + 5 = P5 (grey), three
    // give 3 / 2 + 5 = P6 (colour).
    return std::fprintf(out, "P%d\n%d %d\n%d\n", output.colors / 2 + 5, output.width, output.height,
                        maxValue) > 0;
}

} // namespace

ImageWriteResult write_ppm_tiff_new(const OutputImage& output) {
    if (output.image == nullptr || output.output == nullptr || output.colors < 1 ||
        output.colors > 4)
        return ImageWriteResult::NoImage;
    // Has an entry for each 16-bit value, so samples index it without a range check.
    const std::vector<uint16_t> curve = calcCurve(output);

    const int colors = output.colors;
    const bool wide = output.outputBps == 16;
    const std::size_t samples = static_cast<std::size_t>(output.width) * colors;
    const std::size_t rowBytes = samples * (wide ? 2 : 1);
    // Allocated before the header is written, so running out of memory leaves the stream
    // untouched.
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[rowBytes]);
    if (!row)
        return ImageWriteResult::OutOfMemory;

    if (!writeHeader(output))
        return ImageWriteResult::WriteFailed;
    // TIFF samples are little-endian, pixmap samples big-endian.
    const int lowByte = output.outputTiff ? 0 : 1;
    for (int y = 0; y < output.height; ++y) {
        const uint16_t(*pixel)[4] = output.image + static_cast<std::size_t>(y) * output.width;
        uint8_t* sample = row.get();
        for (int x = 0; x < output.width; ++x, ++pixel) {
            for (int c = 0; c < colors; ++c) {
                // With 16 bits, 0x1234 is stored as 34 12 in a TIFF and as 12 34 in a pixmap; with
                // 8 bits only 0x12 is kept.
                uint16_t value = curve[(*pixel)[c]];
                if (wide) {
                    sample[lowByte] = static_cast<uint8_t>(value);
                    sample[1 - lowByte] = static_cast<uint8_t>(value >> 8);
                    sample += 2;
                } else {
                    *sample++ = static_cast<uint8_t>(value >> 8);
                }
            }
        }
        if (std::fwrite(row.get(), 1, rowBytes, output.output) != rowBytes)
            return ImageWriteResult::WriteFailed;
    }
    // Buffered data may fail only now, for example on a full disk, so success is reported after
    // the flush.
    return std::fflush(output.output) == 0 ? ImageWriteResult::Written
                                           : ImageWriteResult::WriteFailed;
}

} // namespace zentavo::converter
