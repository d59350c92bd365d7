#include "image_size.h"
#include "mkraw/mkraw.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zentavo::mkraw {

namespace {

struct Rect {
    int x, y, width, height;
};

struct Rgb8 {
    int r, g, b;
};

// Saturated primaries and secondaries, skin, foliage and sky tones, and a
// row of greys: 6 x 4 patches.
constexpr Rgb8 kPatches[24] = {
    {120, 80, 66},   {196, 148, 128}, {94, 122, 158}, {90, 108, 64},   {132, 128, 178},
    {100, 190, 168}, {220, 124, 40},  {72, 90, 166},  {196, 84, 96},   {94, 60, 106},
    {160, 188, 60},  {228, 162, 40},  {40, 60, 150},  {70, 150, 72},   {176, 48, 56},
    {236, 200, 30},  {188, 84, 150},  {0, 134, 164},  {244, 244, 240}, {200, 200, 200},
    {160, 160, 160}, {120, 120, 120}, {84, 84, 84},   {50, 50, 52},
};

void fill(RgbImage& image, const Rect& area, uint16_t r, uint16_t g, uint16_t b) {
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            image.at(x, y, 0) = r;
            image.at(x, y, 1) = g;
            image.at(x, y, 2) = b;
        }
}

void setGrey(RgbImage& image, int x, int y, double level) {
    const auto value = static_cast<uint16_t>(std::lround(std::clamp(level, 0.0, 1.0) * 65535.0));
    image.at(x, y, 0) = image.at(x, y, 1) = image.at(x, y, 2) = value;
}

void drawPatches(RgbImage& image, const Rect& area) {
    constexpr int columns = 6, rows = 4;
    fill(image, area, 8000, 8000, 8000); // dark gaps between the patches
    for (int i = 0; i < columns * rows; ++i) {
        const int col = i % columns, row = i / columns;
        const int x0 = area.x + area.width * col / columns;
        const int x1 = area.x + area.width * (col + 1) / columns;
        const int y0 = area.y + area.height * row / rows;
        const int y1 = area.y + area.height * (row + 1) / rows;
        const int gap = std::min(x1 - x0, y1 - y0) / 10;
        const Rect patch{x0 + gap, y0 + gap, x1 - x0 - 2 * gap, y1 - y0 - 2 * gap};
        fill(image, patch, static_cast<uint16_t>(kPatches[i].r * 257),
             static_cast<uint16_t>(kPatches[i].g * 257),
             static_cast<uint16_t>(kPatches[i].b * 257));
    }
}

void drawRamp(RgbImage& image, const Rect& area) {
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            setGrey(image, x, y, area.width > 1 ? double(x - area.x) / (area.width - 1) : 0.5);
}

// Black and white line pairs of 1 to 4 pixels: vertical lines in the top
// half, horizontal ones below, each period in its own column.
void drawLines(RgbImage& image, const Rect& area) {
    constexpr int periods[] = {2, 3, 4, 6, 8};
    constexpr int count = std::size(periods);
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            const int column = std::min(count - 1, (x - area.x) * count / area.width);
            const int period = periods[column];
            const bool vertical = (y - area.y) < area.height / 2;
            const int phase = vertical ? x - area.x : y - area.y;
            setGrey(image, x, y, (phase % period) < period / 2.0 ? 0.95 : 0.05);
        }
}

// Concentric rings whose frequency grows with the radius up to Nyquist at the
// edge of the square, so every direction and frequency is present.
void drawZonePlate(RgbImage& image, const Rect& area) {
    const double radius = std::max(1, std::min(area.width, area.height)) / 2.0;
    const double cx = area.x + area.width / 2.0, cy = area.y + area.height / 2.0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double phase = std::numbers::pi * (dx * dx + dy * dy) / (2.0 * radius);
            setGrey(image, x, y, 0.5 + 0.45 * std::cos(phase));
        }
}

} // namespace

RgbImage makeChart(int width, int height) {
    checkImageSize(width, height, "chart");
    RgbImage chart(width, height);
    // Zone plate on the right, as large a square as fits in half the width;
    // below it more lines. Left: patches, ramp and lines from top to bottom.
    const int plate = std::min(height, width / 2);
    const int left = width - plate;
    const int patchesHeight = height / 2, rampHeight = height * 3 / 20;
    drawPatches(chart, {0, 0, left, patchesHeight});
    drawRamp(chart, {0, patchesHeight, left, rampHeight});
    drawLines(chart, {0, patchesHeight + rampHeight, left, height - patchesHeight - rampHeight});
    drawZonePlate(chart, {left, 0, plate, plate});
    drawLines(chart, {left, plate, plate, height - plate});
    return chart;
}

} // namespace zentavo::mkraw
