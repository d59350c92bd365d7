#include "converter/colour/rgb_conversion.h"

#include "converter/colour/colour_workers.h"
#include "converter/colour/icc_profile.h"
#include "converter/colour/output_space.h"

#include <cstring>

namespace zentavo::converter {

namespace {

uint16_t clampTo16(int value) {
    return static_cast<uint16_t>(value < 0 ? 0 : value > 65535 ? 65535 : value);
}

// Output matrix of the space times camera-to-sRGB, accumulated in single
// precision in the same order as LibRaw so that the results match its own.
void buildOutCam(ColourImage& image) {
    std::memcpy(image.outCam, image.rgbCam, sizeof image.outCam);
    if (image.rawColour)
        return;
    const double(*space)[3] = outputSpaceMatrix(image.outputColor);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < image.colors; ++j) {
            image.outCam[i][j] = 0;
            for (int k = 0; k < 3; ++k)
                image.outCam[i][j] += space[i][k] * image.rgbCam[k][j];
        }
}

// One row into the output space and the histogram. The matrix is the
// caller's local copy, so that the compiler need not reload it after every
// store, and the colour count is fixed so that the sums unroll; each sum
// still adds its products in LibRaw's order, which keeps its bits.
// Built for the baseline and AVX2, picked by the processor; without fused
// multiply-adds both give the same bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ZENTAVO_COLOUR_KERNEL [[gnu::target_clones("avx2", "default")]]
#else
#define ZENTAVO_COLOUR_KERNEL
#endif

template <int kColors>
ZENTAVO_COLOUR_KERNEL void convertRow(uint16_t (*pixel)[4], int width, const float (&outCam)[3][4],
                Histogram& counts) {
    for (int col = 0; col < width; ++col, ++pixel) {
        uint16_t* value = *pixel;
        float out[3] = {0, 0, 0};
        for (int k = 0; k < kColors; ++k)
            for (int c = 0; c < 3; ++c)
                out[c] += outCam[c][k] * value[k];
        for (int c = 0; c < 3; ++c)
            value[c] = clampTo16(static_cast<int>(out[c]));
        for (int c = 0; c < kColors; ++c)
            ++counts[c][value[c] >> 3];
    }
}

void countRow(const uint16_t (*pixel)[4], int width, int colors, Histogram& counts) {
    for (int col = 0; col < width; ++col, ++pixel)
        for (int c = 0; c < colors; ++c)
            ++counts[c][(*pixel)[c] >> 3];
}

using RowConversion = void (*)(uint16_t (*)[4], int, const float (&)[3][4], Histogram&);

RowConversion rowConversionFor(int colors) {
    switch (colors) {
    case 1: return convertRow<1>;
    case 2: return convertRow<2>;
    case 3: return convertRow<3>;
    default: return convertRow<4>;
    }
}

} // namespace

void convert_to_rgb_core(const ColourImage& image, int workerIndex, int workerCount,
                         Histogram& counts) {
    float outCam[3][4];
    std::memcpy(outCam, image.outCam, sizeof outCam);
    const RowConversion convert = rowConversionFor(image.colors);
    for (int row = workerIndex; row < image.height; row += workerCount) {
        uint16_t(*pixel)[4] = image.image + size_t(row) * image.width;
        if (image.rawColour)
            countRow(pixel, image.width, image.colors, counts);
        else
            convert(pixel, image.width, outCam, counts);
    }
}

void convert_to_rgb_new(ColourImage& image) {
    // Must precede buildIccProfile, which reads gamm[5] from here.
    deriveGammaValues(image.gamm);
    image.rawColour = !isOutputSpace(image.outputColor) || image.documentMode != 0 ||
                      image.colors == 1 || image.noColourMatrix;
    // Cleared first so that raw colour does not keep a profile from an earlier conversion.
    image.iccProfile.clear();
    if (!image.rawColour)
        image.iccProfile = buildIccProfile(image.outputColor, image.gamm);
    buildOutCam(image);

    runColourWorkers(
        [&image](int index, int count, Histogram& counts) {
            convert_to_rgb_core(image, index, count, counts);
        },
        *image.histogram);

    // Done after the join, since the workers need the fourth channel as matrix input and read
    // image.colors throughout.
    if (image.colors == 4 && image.outputColor != 0)
        image.colors = 3;
}

} // namespace zentavo::converter
