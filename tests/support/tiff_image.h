// Reading back the 16-bit TIFF files the system writes (converted files and
// the host's documents) with libtiff, as an outside reader would.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace zentavo::test {

struct TiffImage {
    bool opened = false; // libtiff could open the file
    uint32_t width = 0, height = 0;
    uint16_t samples = 0, bits = 0, orientation = 1;
    std::vector<uint16_t> pixels; // row by row, interleaved; empty unless 16 bits per sample
    std::vector<uint8_t> icc;

    uint16_t sample(uint32_t x, uint32_t y, uint32_t c) const {
        return pixels[(size_t(y) * width + x) * samples + c];
    }
};

// The first directory's tags, and its pixels when they are 16-bit.
TiffImage readTiffImage(const std::filesystem::path& path);

// A 2x2 16-bit RGB TIFF naming `software` in its Software tag (none when
// empty): one of our conversions, or a picture the user exported.
void writeSmallTiff(const std::filesystem::path& path, const char* software);

} // namespace zentavo::test
