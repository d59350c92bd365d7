// Small image files for the Camera Raw stand-in's tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace zentavo::test {

// A 16-bit RGB TIFF of `width` x `height` whose samples are `samples`.
void writeRgbTiff16(const std::filesystem::path& path, int width, int height,
                    const std::vector<uint16_t>& samples);

// A flat PSD (RGB, 8 or 16 bits, raw or PackBits-compressed composite).
void writeFlatPsd(const std::filesystem::path& path, int width, int height, int depth,
                  bool packBits, const std::vector<uint16_t>& samples);

// The embedded JPEG of a raw file, written out as a JPEG file.
bool writeEmbeddedJpeg(const std::filesystem::path& raw, const std::filesystem::path& jpeg);

// A known picture: a different value for every pixel and channel.
std::vector<uint16_t> knownSamples(int width, int height, int maximum);

} // namespace zentavo::test
