/*
 * Converts a colour to hue, saturation and lightness and back, working in doubles on 0..1 and
 * truncating to integers at the end. Both directions overwrite their arguments, and a round trip
 * can lose a level or so to the truncation.
 */
#include "converter/colour/hsl.h"

#include <algorithm>

namespace zentavo::converter {

namespace {

constexpr double kScale = 65535.0;

// One channel as a function of its position on the hue circle: rising from p to q, flat at q,
// falling, then flat at p. The wrap is applied once, so t must lie within -1..2.
double hueToChannel(double p, double q, double t) {
    if (t < 0)
        t += 1;
    else if (t > 1)
        t -= 1;
    if (6 * t < 1)
        return p + (q - p) * 6 * t;
    if (2 * t < 1)
        return q;
    if (3 * t < 2)
        return p + (q - p) * (2.0 / 3.0 - t) * 6;
    return p;
}

} // namespace

void rgb2hsl_fast16(int& r, int& g, int& b) {
    const double red = r / kScale, green = g / kScale, blue = b / kScale;
    const double largest = std::max({red, green, blue});
    const double smallest = std::min({red, green, blue});
    const double lightness = (largest + smallest) / 2;
    double hue = 0, saturation = 0;
    // Greys keep hue and saturation 0, which also avoids dividing by a zero range.
    if (largest != smallest) {
        const double range = largest - smallest;
        saturation =
            lightness < 0.5 ? range / (largest + smallest) : range / (2 - largest - smallest);
        if (red == largest)
            hue = (green - blue) / range;
        else if (green == largest)
            hue = (blue - red) / range + 2;
        else
            hue = (red - green) / range + 4;
        hue /= 6;
        // Reds leaning to blue come out negative: full magenta gives -1, then -1/6, and wraps to
        // 5/6.
        if (hue < 0)
            hue += 1;
    }
    r = static_cast<int>(hue * kScale);
    g = static_cast<int>(saturation * kScale);
    b = static_cast<int>(lightness * kScale);
}

void hsl2rgb_fast16(int& h, int& s, int& l) {
    const double hue = h / kScale, saturation = s / kScale, lightness = l / kScale;
    const double q = lightness <= 0.5 ? lightness * (1 + saturation)
                                      : lightness + saturation - lightness * saturation;
    // With saturation 0, p equals q and the three channels equal the lightness, whatever the hue.
    const double p = 2 * lightness - q;
    const double red = hueToChannel(p, q, hue + 1.0 / 3.0);
    const double green = hueToChannel(p, q, hue);
    const double blue = hueToChannel(p, q, hue - 1.0 / 3.0);
    h = static_cast<int>(red * kScale);
    s = static_cast<int>(green * kScale);
    l = static_cast<int>(blue * kScale);
}

} // namespace zentavo::converter
