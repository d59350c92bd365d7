// Pictures and helpers shared by the tests of the LMMSE, AHD and X-Trans
// interpolations.
#pragma once

#include "converter/common/thread_engine.h"
#include "synthetic_mosaic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zentavo::converter::test {

// 0.1 % of full scale: what a smooth gradient may be off by.
inline constexpr int kGradientTolerance = 66;

inline Rgb flatGrey(int, int) {
    return {23456, 23456, 23456};
}

// Three different linear ramps: every colour difference changes smoothly.
inline Rgb colourGradient(int row, int col) {
    return {static_cast<uint16_t>(6000 + 45 * row + 30 * col),
            static_cast<uint16_t>(30000 + 20 * row - 25 * col + 12000),
            static_cast<uint16_t>(50000 - 35 * row - 15 * col)};
}

// Edges, texture and saturated spots, so that every decision of an
// algorithm is exercised.
inline Rgb texture(int row, int col) {
    auto wave = [](double v) { return static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0)); };
    const double stripes = std::sin(row * 0.31) * std::cos(col * 0.17 + row * 0.05);
    const double edge = (row * 3 + col * 2) % 97 < 40 ? 15000 : -15000;
    const uint32_t hash = static_cast<uint32_t>(row * 73856093u ^ col * 19349663u) % 4096;
    return {wave(30000 + 25000 * stripes + edge + hash), wave(32000 + 20000 * stripes - edge),
            wave(((row / 7 + col / 5) % 2) ? 65535 : 1000 + 4 * hash)};
}

// Runs `body` as if the machine had `processors` logical processors.
template <class Body> void withProcessors(int processors, Body&& body) {
    overrideProcessorCountForTesting(processors);
    body();
    overrideProcessorCountForTesting(0);
}

} // namespace zentavo::converter::test
