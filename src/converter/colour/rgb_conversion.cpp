/*
 * Turns camera colours into the chosen output space with one matrix per image, and counts the
 * histogram on the way. Setup runs on the calling thread and leaves its results in the image:
 * gamma values, the rawColour flag, the profile and outCam. The row workers then read those fields
 * while rewriting their own rows, so setup must be complete before they start.
 */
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
    // Raw colour keeps the camera matrix itself here, though the pixel loop does not apply it in
    // that case.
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

} // namespace

void convert_to_rgb_core(const ColourImage& image, int workerIndex, int workerCount,
                         Histogram& counts) {
    for (int row = workerIndex; row < image.height; row += workerCount) {
        uint16_t(*pixel)[4] = image.image + size_t(row) * image.width;
        for (int col = 0; col < image.width; ++col, ++pixel) {
            uint16_t* value = *pixel;
            if (!image.rawColour) {
                // Sums are gathered apart from the pixel because its channels are both input and
                // output; writing one early would spoil the remaining sums.
                float out[3] = {0, 0, 0};
                for (int k = 0; k < image.colors; ++k)
                    for (int c = 0; c < 3; ++c)
                        out[c] += image.outCam[c][k] * value[k];
                // Fractions are cut off, not rounded, before clamping.
                for (int c = 0; c < 3; ++c)
                    value[c] = clampTo16(static_cast<int>(out[c]));
            }
            // With four colours the fourth channel is counted too, still holding its camera value.
            for (int c = 0; c < image.colors; ++c)
                ++counts[c][value[c] >> 3];
        }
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
