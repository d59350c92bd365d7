// Hue, saturation and lightness on the 16-bit scale (hexcone model).
#pragma once

namespace zentavo::converter {

// r, g, b (0..65535) become h, s, l (0..65535) in place.
void rgb2hsl_fast16(int& r, int& g, int& b);

// h, s, l (0..65535) become r, g, b (0..65535) in place.
void hsl2rgb_fast16(int& h, int& s, int& l);

} // namespace zentavo::converter
