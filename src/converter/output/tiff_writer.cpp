#include "converter/output/tiff_writer.h"

#include "converter/output/tiff_header.h"
#include "converter/output/tone_curve.h"
#include "converter/output/write_blocks.h"

#include <algorithm>
#include <cstdlib>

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

// One row through the tone curve into `sample`: 8-bit samples are the curve's
// upper byte, 16-bit ones little-endian for TIFF and big-endian for a pixmap.
void packRow(const OutputImage& output, const std::vector<uint16_t>& curve, int y,
             uint8_t* sample) {
    const bool wide = output.outputBps == 16;
    const int lowByte = output.outputTiff ? 0 : 1;
    const uint16_t(*pixel)[4] = output.image + static_cast<std::size_t>(y) * output.width;
    for (int x = 0; x < output.width; ++x, ++pixel)
        for (int c = 0; c < output.colors; ++c) {
            const uint16_t value = curve[(*pixel)[c]];
            if (wide) {
                sample[lowByte] = static_cast<uint8_t>(value);
                sample[1 - lowByte] = static_cast<uint8_t>(value >> 8);
                sample += 2;
            } else {
                *sample++ = static_cast<uint8_t>(value >> 8);
            }
        }
}

} // namespace

ImageWriteResult write_ppm_tiff_new(const OutputImage& output) {
    if (output.image == nullptr || output.output == nullptr || output.colors < 1 ||
        output.colors > 4)
        return ImageWriteResult::NoImage;
    const std::vector<uint16_t> curve = calcCurve(output);

    const bool wide = output.outputBps == 16;
    const std::size_t rowBytes =
        static_cast<std::size_t>(output.width) * output.colors * (wide ? 2 : 1);
    BlockWriter blocks(output.height, rowBytes, rowsPerWriteBlock(rowBytes, output.height));
    if (!blocks.hasMemory())
        return ImageWriteResult::OutOfMemory;
    const bool written =
        writeHeader(output) &&
        blocks.packAndWrite([&](int row, uint8_t* packed) { packRow(output, curve, row, packed); },
                            [&](int, int rows, uint8_t* packed) {
                                const std::size_t bytes = rows * rowBytes;
                                return std::fwrite(packed, 1, bytes, output.output) == bytes;
                            });
    if (!written)
        return ImageWriteResult::WriteFailed;
    return std::fflush(output.output) == 0 ? ImageWriteResult::Written
                                           : ImageWriteResult::WriteFailed;
}

} // namespace zentavo::converter
