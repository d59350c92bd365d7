// Directional linear minimum mean-square-error demosaicing (after Zhang and
// Wu): the colour difference green minus red or blue is estimated along rows
// and along columns, each estimate is denoised by a linear MMSE filter
// against its low-pass version, and the two are fused with weights inverse
// to their error variances. Red and blue then follow from the colour
// differences of their neighbours.
//
// Each worker takes the next tile of 512 x 512 output pixels and works it
// out in its own buffer with a margin of 10 pixels (mirrored at the image
// edges); tiles read only sensor values and write only their own pixels.
#include "bayer_cell.h"
#include "converter/common/thread_engine.h"
#include "demosaic.h"
#include "tile_queue.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace zentavo::converter {

namespace {

constexpr int kOutput = 512;
constexpr int kMargin = 10;
constexpr int kTile = kOutput + 2 * kMargin;
constexpr int kChannels = 6;

// Channels of a tile cell. The directional differences and their low-pass
// versions are no longer needed once fused, so the final differences reuse
// their places (and the median passes alternate between the two pairs).
enum Channel {
    Cfa = 0,
    Horizontal = 1,
    Vertical = 2,
    SmoothHorizontal = 3,
    SmoothVertical = 4,
    Fused = 5,
    RedDifference = 1,
    BlueDifference = 2
};

using Cell = float[kChannels];

struct LmmseRun {
    MosaicImage* image = nullptr;
    TileQueue* tiles = nullptr;
    const float* gammaTable = nullptr; // null: linear values
    bool median = false;
    float lowPass[5] = {}; // normalised Gaussian, centre first
};
LmmseRun run;

// Index of a coordinate mirrored back into [0, size), keeping its parity and
// so its colour in the pattern.
int mirrored(int index, int size) {
    if (size == 1)
        return 0;
    const int period = 2 * (size - 1);
    index %= period;
    if (index < 0)
        index += period;
    return index < size ? index : period - index;
}

float toLinear(float value) {
    if (!run.gammaTable)
        return value;
    return value <= 0.04045f ? value / 12.92f : std::pow((value + 0.055f) / 1.055f, 2.4f);
}

uint16_t toSample(float value) {
    const float scaled = toLinear(value) * 65535.f + 0.5f;
    return static_cast<uint16_t>(std::clamp(scaled, 0.f, 65535.f));
}

// One tile in one worker's buffer of kTile x kTile cells.
class TileWalker {
  public:
    TileWalker(int top, int left, Cell* cells) : top_(top), left_(left), cells_(cells) {
        const MosaicImage& image = *run.image;
        for (int i = 0; i < kTile + 4; ++i) {
            rows_[i] = mirrored(top - kMargin - 2 + i, image.height);
            cols_[i] = mirrored(left - kMargin - 2 + i, image.width);
            // a Bayer colour depends on the column's parity only
            for (int parity = 0; parity < 2; ++parity)
                rowColours_[i][parity] = image.colorAt(rows_[i], parity);
        }
    }

    // Sensor colour of a tile cell (of its mirror image outside the image).
    int colour(int row, int col) const { return rowColours_[row + 2][cols_[col + 2] & 1]; }

    float sensor(int row, int col) const {
        const MosaicImage& image = *run.image;
        const int r = rows_[row + 2], c = cols_[col + 2];
        const uint16_t value =
            image.image[static_cast<long>(r) * image.width + c][rowColours_[row + 2][c & 1]];
        return run.gammaTable ? run.gammaTable[value] : value * (1.f / 65535.f);
    }

    // A row's own cells, or the sensor for the rows around it (the same
    // values): a row's differences are taken right after it is loaded.
    float cfa(int ownRow, int row, int col) const {
        if (row == ownRow && col >= 0 && col < kTile)
            return at(row, col, Cfa);
        return sensor(row, col);
    }

    void loadCfa(int row) const {
        for (int col = 0; col < kTile; ++col)
            at(row, col, Cfa) = sensor(row, col);
    }

    // Green minus red or blue along a row and along a column: the missing
    // value at the centre from its neighbours plus a Laplacian correction.
    void directionalDifferences(int row) const {
        for (int col = 0; col < kTile; ++col) {
            const float sign = colour(row, col) == 1 ? -1.f : 1.f;
            const float centre = at(row, col, Cfa);
            auto difference = [&](float m2, float m1, float p1, float p2) {
                return sign * (0.5f * (m1 + p1) - 0.5f * centre - 0.25f * (m2 + p2));
            };
            at(row, col, Horizontal) = difference(cfa(row, row, col - 2), cfa(row, row, col - 1),
                                                  cfa(row, row, col + 1), cfa(row, row, col + 2));
            at(row, col, Vertical) = difference(cfa(row, row - 2, col), cfa(row, row - 1, col),
                                                cfa(row, row + 1, col), cfa(row, row + 2, col));
        }
    }

    void smoothDifferences(int row) const {
        const float* h = run.lowPass;
        for (int col = 4; col < kTile - 4; ++col) {
            float horizontal = h[0] * at(row, col, Horizontal);
            float vertical = h[0] * at(row, col, Vertical);
            for (int k = 1; k <= 4; ++k) {
                horizontal += h[k] * (at(row, col - k, Horizontal) + at(row, col + k, Horizontal));
                vertical += h[k] * (at(row - k, col, Vertical) + at(row + k, col, Vertical));
            }
            at(row, col, SmoothHorizontal) = horizontal;
            at(row, col, SmoothVertical) = vertical;
        }
    }

    // Linear MMSE estimate of one direction over a nine-pixel window: the
    // low-pass mean and variance give the signal, the residual the noise.
    static void estimate(const float* raw, const float* smooth, int stride, float& value,
                         float& variance) {
        float mean = 0;
        for (int k = -4; k <= 4; ++k)
            mean += smooth[k * stride];
        mean /= 9;
        float signal = 1e-7f, noise = 1e-7f;
        for (int k = -4; k <= 4; ++k) {
            const float s = smooth[k * stride] - mean;
            const float n = raw[k * stride] - smooth[k * stride];
            signal += s * s;
            noise += n * n;
        }
        value = (raw[0] * signal + smooth[0] * noise) / (signal + noise);
        variance = signal * noise / (signal + noise);
    }

    void fuseDirections(int row) const {
        constexpr int stride = kTile * kChannels;
        for (int col = kMargin - 2; col < kTile - kMargin + 2; ++col) {
            if (colour(row, col) == 1)
                continue;
            const float* cell = cells_[row * kTile + col];
            float horizontal, horizontalVariance, vertical, verticalVariance;
            estimate(cell + Horizontal, cell + SmoothHorizontal, kChannels, horizontal,
                     horizontalVariance);
            estimate(cell + Vertical, cell + SmoothVertical, stride, vertical, verticalVariance);
            at(row, col, Fused) = (horizontal * verticalVariance + vertical * horizontalVariance) /
                                  (horizontalVariance + verticalVariance);
        }
    }

    // At red and blue pixels: the own difference, and the other one from the
    // four diagonal neighbours, which carry the other colour.
    void crossDifferences(int row) const {
        for (int col = kMargin - 1; col < kTile - kMargin + 1; ++col) {
            const int own = colour(row, col);
            if (own == 1)
                continue;
            const float diagonal =
                0.25f * (at(row - 1, col - 1, Fused) + at(row - 1, col + 1, Fused) +
                         at(row + 1, col - 1, Fused) + at(row + 1, col + 1, Fused));
            at(row, col, own == 0 ? RedDifference : BlueDifference) = at(row, col, Fused);
            at(row, col, own == 0 ? BlueDifference : RedDifference) = diagonal;
        }
    }

    // The mean of the four neighbours' differences. In an image one pixel
    // high or wide the mirrored neighbours across it are green sites too,
    // whose differences this stage is still computing: only the red and
    // blue neighbours count (none: no difference).
    void greenSiteDifferences(int row) const {
        constexpr int neighbours[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (int col = kMargin; col < kTile - kMargin; ++col) {
            if (colour(row, col) != 1)
                continue;
            for (int channel : {RedDifference, BlueDifference}) {
                float sum = 0;
                int count = 0;
                for (const auto& [down, right] : neighbours)
                    if (colour(row + down, col + right) != 1) {
                        sum += at(row + down, col + right, channel);
                        ++count;
                    }
                at(row, col, channel) = count ? sum / count : 0.f;
            }
        }
    }

    // 3x3 median of both differences, from one channel pair into the other.
    // The outermost ring of the output keeps its values: its window would
    // reach cells without differences, and a clamped window biases ramps.
    void medianDifferences(int row, int from, int to) const {
        constexpr int first = kMargin, last = kTile - kMargin - 1;
        for (int col = first; col <= last; ++col)
            for (int k = 0; k < 2; ++k) {
                if (row == first || row == last || col == first || col == last) {
                    at(row, col, to + k) = at(row, col, from + k);
                    continue;
                }
                float window[9];
                int n = 0;
                for (int v = -1; v <= 1; ++v)
                    for (int h = -1; h <= 1; ++h)
                        window[n++] = at(row + v, col + h, from + k);
                std::nth_element(window, window + 4, window + 9);
                at(row, col, to + k) = window[4];
            }
    }

    void writeRow(int row, int differences) const {
        MosaicImage& image = *run.image;
        const int imageRow = top_ - kMargin + row;
        if (imageRow >= image.height)
            return;
        const int colEnd = std::min(kTile - kMargin, image.width - left_ + kMargin);
        for (int col = kMargin; col < colEnd; ++col) {
            const int own = colour(row, col);
            const float cfaValue = at(row, col, Cfa);
            const float red = at(row, col, differences), blue = at(row, col, differences + 1);
            float rgb[3];
            rgb[1] = own == 1 ? cfaValue : cfaValue + (own == 0 ? red : blue);
            rgb[0] = rgb[1] - red;
            rgb[2] = rgb[1] - blue;
            uint16_t* out =
                image.image[static_cast<long>(imageRow) * image.width + left_ - kMargin + col];
            for (int c = 0; c < 3; ++c)
                if (c != own)
                    out[c] = toSample(rgb[c]);
        }
    }

  private:
    float& at(int row, int col, int channel) const { return cells_[row * kTile + col][channel]; }

    int top_, left_;
    Cell* cells_;
    int rows_[kTile + 4];
    int cols_[kTile + 4];
    int rowColours_[kTile + 4][2];
};

// All stages of one tile, each over the rows it needs.
void interpolateTile(const TileWalker& tile) {
    for (int row = 0; row < kTile; ++row) {
        tile.loadCfa(row);
        tile.directionalDifferences(row);
    }
    for (int row = 4; row < kTile - 4; ++row)
        tile.smoothDifferences(row);
    for (int row = kMargin - 2; row < kTile - kMargin + 2; ++row)
        tile.fuseDirections(row);
    for (int row = kMargin - 1; row < kTile - kMargin + 1; ++row)
        tile.crossDifferences(row);
    // Without the median passes a row is written out as soon as its green
    // sites have their differences.
    for (int row = kMargin; row < kTile - kMargin; ++row) {
        tile.greenSiteDifferences(row);
        if (!run.median)
            tile.writeRow(row, RedDifference);
    }
    if (!run.median)
        return;
    int differences = RedDifference;
    for (int pass = 0; pass < 3; ++pass) {
        const int next = differences == RedDifference ? SmoothHorizontal : RedDifference;
        for (int row = kMargin; row < kTile - kMargin; ++row)
            tile.medianDifferences(row, differences, next);
        differences = next;
    }
    for (int row = kMargin; row < kTile - kMargin; ++row)
        tile.writeRow(row, differences);
}

void* lmmse_interpolate_core(void*) {
    // Zeroed: the stages of a pattern other than Bayer read cells that no
    // stage of the tile has written, which then read the same every time. A
    // worker without a buffer leaves its tiles to the others.
    std::unique_ptr<Cell[]> cells(new (std::nothrow) Cell[kTile * kTile]());
    if (!cells)
        return nullptr;
    int top = 0, left = 0;
    while (run.tiles->next(top, left))
        interpolateTile(TileWalker(top, left, cells.get()));
    return nullptr;
}

} // namespace

void lmmse_interpolate_mt(MosaicImage& image, int gammaOption, int medianOption) {
    progressDisplayed_lmmse = 0;
    std::vector<float> gammaTable;
    if (gammaOption) {
        gammaTable.resize(65536);
        for (int i = 0; i < 65536; ++i) {
            const double t = i / 65535.0;
            gammaTable[i] = static_cast<float>(
                t <= 0.0031308 ? 12.92 * t : 1.055 * std::pow(t, 1 / 2.4) - 0.055);
        }
    }
    mt.option1 = gammaOption;
    mt.option2 = medianOption;

    const TileMark marks[] = {{image.height / 2, 75}};
    TileQueue tiles({0, 0, kOutput, image.height, image.width}, marks, progressDisplayed_lmmse);
    run.image = &image;
    run.tiles = &tiles;
    run.gammaTable = gammaOption ? gammaTable.data() : nullptr;
    run.median = medianOption != 0;
    float sum = 0;
    for (int k = 0; k <= 4; ++k) {
        run.lowPass[k] = std::exp(-k * k / 8.f);
        sum += k == 0 ? run.lowPass[k] : 2 * run.lowPass[k];
    }
    for (float& weight : run.lowPass)
        weight /= sum;

    mt.worker = lmmse_interpolate_core;
    runThreads(tilesIndependent(image) ? 1 : 0);
    run = {};
}

} // namespace zentavo::converter
