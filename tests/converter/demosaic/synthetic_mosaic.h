// Mosaics built in the test from a known picture: every pixel keeps only its
// sensor colour, the full colours stay beside it as ground truth.
#pragma once

#include "converter/common/mosaic_image.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zentavo::converter::test {

using Rgb = std::array<uint16_t, 3>;
using Picture = std::function<Rgb(int row, int col)>;

struct BayerPhase {
    const char* name;
    unsigned filters;
};
inline constexpr BayerPhase kBayerPhases[] = {
    {"RGGB", 0x94949494}, {"BGGR", 0x16161616}, {"GRBG", 0x61616161}, {"GBRG", 0x49494949}};

class SyntheticMosaic {
  public:
    SyntheticMosaic(int width, int height, unsigned filters, const Picture& picture)
        : pixels_(std::make_unique<uint16_t[][4]>(static_cast<size_t>(width) * height)) {
        image.image = pixels_.get();
        image.width = width;
        image.height = height;
        image.filters = filters;
        truth_.resize(static_cast<size_t>(width) * height);
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) {
                const Rgb rgb = picture(row, col);
                truth_[index(row, col)] = rgb;
                const int colour = image.colorAt(row, col);
                pixels_[index(row, col)][colour] = rgb[colour];
            }
    }

    MosaicImage image;

    const uint16_t* pixel(int row, int col) const { return pixels_[index(row, col)]; }
    const Rgb& truth(int row, int col) const { return truth_[index(row, col)]; }

    bool sameAs(const SyntheticMosaic& other) const {
        return image.width == other.image.width && image.height == other.image.height &&
               std::memcmp(pixels_.get(), other.pixels_.get(),
                           sizeof(uint16_t[4]) * truth_.size()) == 0;
    }

    // Largest difference from the truth over R, G and B of the pixels at
    // least `margin` away from the edge.
    int largestError(int margin) const {
        int largest = 0;
        for (int row = margin; row < image.height - margin; ++row)
            for (int col = margin; col < image.width - margin; ++col)
                for (int c = 0; c < 3; ++c) {
                    const int error = std::abs(pixel(row, col)[c] - truth(row, col)[c]);
                    largest = std::max(largest, error);
                }
        return largest;
    }

  private:
    size_t index(int row, int col) const { return static_cast<size_t>(row) * image.width + col; }

    std::unique_ptr<uint16_t[][4]> pixels_;
    std::vector<Rgb> truth_;
};

} // namespace zentavo::converter::test
