/*
 * Looks the camera up in a fixed table and, where the row found changes anything, shifts the hue
 * and stretches the saturation of the whole image. The adjustment is chosen once, then handed to
 * row workers that write the pixels back and count the adjusted values into their own histograms.
 * Workers take disjoint rows, so the shared image needs no lock. Pixels change in place, so a
 * second call would apply the adjustment again.
 */
#include "converter/colour/hs_adjust.h"

#include "converter/colour/colour_workers.h"
#include "converter/colour/hsl.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

namespace zentavo::converter {

namespace {

struct CameraLook {
    const char* make;
    bool modelContains; // false: the model must equal one of the names
    std::initializer_list<const char*> models;
    int hue;
    int sat;
};

// Order matters because the first matching row wins: "Pixel 4" and "Pixel 3" must stay above plain
// "Pixel", which is contained in both. A model "Pixel 4a" thus gets -25 and 240, not 0 and 160.
const CameraLook kCameraLooks[] = {
    {"HTC", false, {"10"}, -20, 200},
    {"HUAWEI", false, {"MHA-L29"}, 5, 160},
    {"LG Mobile", false, {"LG-H815"}, -10, 160},
    {"LG Mobile", false, {"VS995"}, -15, 240},
    {"HTC", false, {"One A9"}, -55, 150},
    {"OnePlus", false, {"A3003"}, -20, 200},
    {"Motorola", false, {"Nexus 6"}, -5, 160},
    {"LGE", false, {"Nexus 5X"}, 0, 180},
    {"Samsung", false, {"GX20"}, -10, 180},
    {"Samsung", true, {"SM-G930", "SM-G935", "SM-G955", "SM-G950", "SM-N950"}, 0, 120},
    {"Motorola", false, {"Moto G (5S) Plus"}, -25, 240},
    {"OnePlus", false, {"A5000", "A6003"}, 0, 160},
    {"Leica", false, {"CAM-DC25"}, 0, 160},
    {"Parrot", false, {"Anafi"}, 0, 200},
    {"Google", true, {"Pixel 4", "Pixel 5"}, -25, 240},
    {"Google", true, {"Pixel 3"}, 0, 180},
    {"Google", true, {"Pixel"}, 0, 160},
    {"asus", false, {"ASUS_Z01KD"}, -15, 240},
    {"HUAWEI", false, {"COL-L29", "LYA-L29", "PCT-L29", "AUM-L29", "ELS-NX9"}, 0, 130},
    {"LGE", false, {"LM-G710"}, 0, 210},
    {"asus", false, {"ASUS_I01WD"}, -15, 240},
    {"HTC", false, {"U12+"}, 5, 120},
    {"HUAWEI", false, {"NXT-L29"}, 0, 160},
    {"HMD Global", false, {"Nokia 7 plus"}, 0, 160},
    {"HMD Global", false, {"Nokia 8.3 5G"}, 10, 300},
    {"OnePlus", false, {"A6013"}, 0, 160},
    {"OnePlus", false, {"GM1913"}, 0, 120},
    {"Samsung", true, {"SM-G973", "SM-G975"}, 0, 160},
    {"Leica", false, {"V-Lux 5"}, 0, 160},
    {"Xiaomi", false, {"Redmi Note 7", "Mi 9 Lite", "MI 8"}, 0, 160},
    {"google", false, {"MI 8"}, 0, 160},
    {"Motorola", false, {"moto g(7) play"}, -15, 270},
    {"Realme", false, {"RMX1851"}, 0, 130},
    {"OnePlus", false, {"IN2023"}, -10, 150},
};

std::string withoutTrailingBlanks(const char* text) {
    std::string out = text;
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Comparison is case-sensitive in both modes, and an empty model matches no row because no listed
// name is empty.
bool modelMatches(const CameraLook& look, const std::string& model) {
    for (const char* name : look.models)
        if (look.modelContains ? model.find(name) != std::string::npos : model == name)
            return true;
    return false;
}

bool lookMatches(const CameraLook& look, const std::string& make, const std::string& model) {
    return make == look.make && modelMatches(look, model);
}

int clampTo16(int value) {
    return std::clamp(value, 0, 65535);
}

} // namespace

// Both name forms are tried on a row before moving to the next, so an earlier row matched by the
// stored names beats a later one matched by the normalised names. Maker and model must come from
// the same form. The four strings must not be null, since each is turned into a std::string.
HueSaturation chooseHueSaturation(const CameraNames& camera, bool neutralLook) {
    const std::string make = camera.make, model = camera.model;
    const std::string storedMake = withoutTrailingBlanks(camera.storedMake);
    const std::string storedModel = withoutTrailingBlanks(camera.storedModel);
    for (const CameraLook& look : kCameraLooks)
        if (lookMatches(look, make, model) || lookMatches(look, storedMake, storedModel))
            return {look.hue, neutralLook ? 100 : look.sat};
    return {};
}

void adjustPixel(int rgb[3], HueSaturation adjustment) {
    if (adjustment.hue != 0) {
        rgb2hsl_fast16(rgb[0], rgb[1], rgb[2]);
        // Degrees become 16-bit hue units, truncated toward zero: -20 gives -3640. The sum may
        // leave 0..65535 and is not wrapped here; hueToChannel wraps it during the conversion
        // back.
        rgb[0] += adjustment.hue * 65535 / 360;
        hsl2rgb_fast16(rgb[0], rgb[1], rgb[2]);
    }
    if (adjustment.sat != 100) {
        const int smallest = std::min({rgb[0], rgb[1], rgb[2]});
        const int largest = std::max({rgb[0], rgb[1], rgb[2]});
        // Channels are scaled about the midpoint of the smallest and largest, which keeps that
        // midpoint in place. With 100, 200, 300 and sat 160, pull is 400 * -60 / 2 = -12000, and
        // the channels become 40, 200 and 360.
        const int pull = (smallest + largest) * (100 - adjustment.sat) / 2;
        for (int c = 0; c < 3; ++c)
            rgb[c] = (rgb[c] * adjustment.sat + pull) / 100;
    }
    // A saturation above 100 can push channels below 0 or above 65535. The caller narrows them to
    // 16 bits and indexes the histogram with them, so they must be in range on return.
    for (int c = 0; c < 3; ++c)
        rgb[c] = clampTo16(rgb[c]);
}

void hs_adjust_core(const ColourImage& image, HueSaturation adjustment, int workerIndex,
                    int workerCount, Histogram& counts) {
    for (int row = workerIndex; row < image.height; row += workerCount) {
        uint16_t(*pixel)[4] = image.image + size_t(row) * image.width;
        for (int col = 0; col < image.width; ++col, ++pixel) {
            int rgb[3] = {(*pixel)[0], (*pixel)[1], (*pixel)[2]};
            adjustPixel(rgb, adjustment);
            for (int c = 0; c < 3; ++c) {
                (*pixel)[c] = static_cast<uint16_t>(rgb[c]);
                // Eight neighbouring levels share a bin, so 65535 lands in bin 8191.
                ++counts[c][rgb[c] >> 3];
            }
        }
    }
}

HueSaturation hs_adjust(ColourImage& image, const HsAdjustInput& input) {
    if (!input.useCameraMatrix)
        return {};
    const HueSaturation adjustment = chooseHueSaturation(input.camera, input.neutralLook);
    // Nothing to change means no pass, and the histogram keeps its earlier counts. The neutral
    // look brings rows with hue 0 here too. In document mode the chosen adjustment is still
    // returned, though the pixels stay as they are.
    if ((adjustment.hue == 0 && adjustment.sat == 100) || image.documentMode != 0)
        return adjustment;
    runColourWorkers(
        [&](int index, int count, Histogram& counts) {
            hs_adjust_core(image, adjustment, index, count, counts);
        },
        *image.histogram);
    return adjustment;
}

} // namespace zentavo::converter
