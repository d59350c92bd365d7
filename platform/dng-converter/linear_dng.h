// A linear (demosaiced, three-colour) DNG in camera space.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zentavo::dngconverter {

struct LinearImage {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels; // width * height * 3, black 0, white 65535
    std::string make;
    std::string model;
    std::array<double, 3> neutral{1, 1, 1}; // as-shot neutral
    std::array<double, 9> colorMatrix{};    // XYZ (D65) to camera, by rows
    int orientation = 1;
};

// Throws std::runtime_error when the file cannot be written.
void writeLinearDng(const std::filesystem::path& path, const LinearImage& image);

// Stores the bytes of `original` in the DNG's first directory, as the tag for
// the original raw file's data. Throws std::runtime_error on failure.
void embedOriginalRaw(const std::filesystem::path& dng, const std::filesystem::path& original);

} // namespace zentavo::dngconverter
