/*
 * Lookup tables behind small functions that hold no changing state. Callers test a colour space
 * with hasDngColorMatrix before asking for its matrix, because colorMatrix1 answers every code and
 * cannot signal an unsuitable one.
 */
#include "converter/output/output_tables.h"

namespace zentavo::converter {

int tiffOrientation(int orientationCode) {
    // Indexed by flip code: 5, for example, gives TIFF orientation 8.
    static constexpr int kOrientation[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    if (orientationCode < 0 || orientationCode > 7)
        return 1;
    return kOrientation[orientationCode];
}

bool hasDngColorMatrix(int outputColor) {
    return outputColor >= 1 && outputColor <= 4;
}

const std::array<float, 9>& colorMatrix1(int outputColor) {
    static constexpr std::array<float, 9> kSrgb = {3.1338561f,  -1.6168667f, -0.4906146f,
                                                   -0.9787684f, 1.9161415f,  0.0334540f,
                                                   0.0719453f,  -0.2289914f, 1.4052427f};
    // The middle row equals that of sRGB because both spaces share their red and blue primaries.
    static constexpr std::array<float, 9> kAdobeRgb = {1.9624274f,  -0.6105343f, -0.3413404f,
                                                       -0.9787684f, 1.9161415f,  0.0334540f,
                                                       0.0286869f,  -0.1406752f, 1.3487655f};
    static constexpr std::array<float, 9> kWideGamut = {1.4628067f,  -0.1840623f, -0.2743606f,
                                                        -0.5217933f, 1.4472381f,  0.0677227f,
                                                        0.0349342f,  -0.0968930f, 1.2884099f};
    static constexpr std::array<float, 9> kProPhoto = {1.3459433f,  -0.2556075f, -0.0511118f,
                                                       -0.5445989f, 1.5081673f,  0.0205351f,
                                                       0.0f,        0.0f,        1.2118129f};
    // The references point to static tables and stay valid for the whole run. Code 1 has no case
    // of its own and takes the default.
    switch (outputColor) {
    case 2:
        return kAdobeRgb;
    case 3:
        return kWideGamut;
    case 4:
        return kProPhoto;
    default:
        return kSrgb;
    }
}

} // namespace zentavo::converter
