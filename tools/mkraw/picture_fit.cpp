/*
 * Brings a picture to a requested size, either by repeating it or by bilinear scaling that fills
 * the frame and crops the overhang. fitPicture checks both sizes before a helper divides by them.
 * The scaling path works out source positions once for the columns and once for the rows, then
 * blends four source pixels into each output value.
 */
#include "image_size.h"
#include "mkraw/mkraw.h"

#include <algorithm>
#include <cmath>

namespace zentavo::mkraw {

namespace {

RgbImage tile(const RgbImage& picture, int width, int height) {
    RgbImage result(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                result.at(x, y, c) = picture.at(x % picture.width, y % picture.height, c);
    return result;
}

// Where the output pixel centres fall in the source along one axis.
struct Sample {
    int first;
    int second;
    double weight; // of the second
};

// Maps pixel centres, hence the two halves. Going from 2 to 4 pixels at scale 2 and offset 0, the
// outputs fall at -0.25, 0.25, 0.75 and 1.25; the clamp turns the two ends into 0 and 1.
std::vector<Sample> samplePositions(int outputSize, int sourceSize, double scale, double offset) {
    std::vector<Sample> positions(outputSize);
    for (int i = 0; i < outputSize; ++i) {
        const double source = std::clamp((i + 0.5) / scale + offset - 0.5, 0.0, sourceSize - 1.0);
        const int first = static_cast<int>(source);
        // On the last source pixel the second index repeats the first, with weight 0, so it stays
        // in range.
        positions[i] = {first, std::min(first + 1, sourceSize - 1), source - first};
    }
    return positions;
}

// Bilinear, scaled so the picture covers the whole size, centred.
RgbImage scale(const RgbImage& picture, int width, int height) {
    // The larger ratio leaves no gap: 300x200 to 150x150 gives max(0.5, 0.75) = 0.75, which shows
    // 200 of the 300 columns, starting at offset 50.
    const double factor = std::max(double(width) / picture.width, double(height) / picture.height);
    const auto columns =
        samplePositions(width, picture.width, factor, (picture.width - width / factor) / 2);
    const auto rows =
        samplePositions(height, picture.height, factor, (picture.height - height / factor) / 2);
    RgbImage result(width, height);
    for (int y = 0; y < height; ++y) {
        const Sample& row = rows[y];
        for (int x = 0; x < width; ++x) {
            const Sample& col = columns[x];
            for (int c = 0; c < 3; ++c) {
                const double top = picture.at(col.first, row.first, c) * (1 - col.weight) +
                                   picture.at(col.second, row.first, c) * col.weight;
                const double bottom = picture.at(col.first, row.second, c) * (1 - col.weight) +
                                      picture.at(col.second, row.second, c) * col.weight;
                result.at(x, y, c) = static_cast<uint16_t>(
                    std::lround(top * (1 - row.weight) + bottom * row.weight));
            }
        }
    }
    return result;
}

} // namespace

RgbImage fitPicture(const RgbImage& picture, int width, int height, Fit fit) {
    checkImageSize(width, height, "output");
    checkImageSize(picture.width, picture.height, "picture");
    if (width == picture.width && height == picture.height)
        return picture;
    return fit == Fit::Tile ? tile(picture, width, height) : scale(picture, width, height);
}

} // namespace zentavo::mkraw
