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
// The directional differences are fused row by row, a few rows behind their
// computation, so that they and their low-pass versions need only rings of
// rows; the fused and the final differences cover the tile.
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

// The planes of a tile, one float per cell. The median passes alternate
// between the final differences and a second pair.
enum Plane {
    Horizontal,
    Vertical,
    SmoothHorizontal,
    SmoothVertical,
    Fused,
    RedDifference,
    BlueDifference,
    MedianRed,
    MedianBlue,
    kPlanes
};
constexpr int kRingPlanes = SmoothVertical + 1; // the first four
// A row of the rings is read up to twelve rows after it was written.
constexpr int kRingRows = 16;

// One worker's planes: rings for the directional differences, whole-tile
// planes for the rest. The fused differences are done with before the
// median passes start, so the second pair's red takes their plane.
class TilePlanes {
  public:
    explicit TilePlanes(bool median) {
        const size_t ring = size_t{kRingRows} * kTile, plane = size_t{kTile} * kTile;
        const int wholePlanes = median ? 4 : 3;
        const size_t floats = kRingPlanes * ring + wholePlanes * plane;
        // Zeroed: the stages of a pattern other than Bayer read cells that
        // no stage of the tile has written, which then read the same every
        // time.
        storage_.reset(new (std::nothrow) float[floats]());
        if (!storage_)
            return;
        float* next = storage_.get();
        for (int p = 0; p < kRingPlanes; ++p, next += ring)
            for (int row = 0; row < kTile; ++row)
                rows_[p][row] = next + (row % kRingRows) * kTile;
        for (Plane p : {Fused, RedDifference, BlueDifference, MedianBlue}) {
            if (p == MedianBlue && !median)
                break;
            for (int row = 0; row < kTile; ++row)
                rows_[p][row] = next + size_t{kTile} * row;
            next += plane;
        }
        std::copy(rows_[Fused], rows_[Fused] + kTile, rows_[MedianRed]);
    }

    bool allocated() const { return storage_ != nullptr; }
    float& at(int row, int col, int plane) const { return rows_[plane][row][col]; }

  private:
    std::unique_ptr<float[]> storage_;
    float* rows_[kPlanes][kTile] = {};
};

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

// One tile in one worker's planes.
class TileWalker {
  public:
    TileWalker(int top, int left, const TilePlanes& planes)
        : top_(top), left_(left), planes_(planes) {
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

    // Green minus red or blue along a row and along a column: the missing
    // value at the centre from its neighbours plus a Laplacian correction.
    void directionalDifferences(int row) const {
        for (int col = 0; col < kTile; ++col) {
            const float sign = colour(row, col) == 1 ? -1.f : 1.f;
            const float centre = sensor(row, col);
            auto difference = [&](float m2, float m1, float p1, float p2) {
                return sign * (0.5f * (m1 + p1) - 0.5f * centre - 0.25f * (m2 + p2));
            };
            at(row, col, Horizontal) = difference(sensor(row, col - 2), sensor(row, col - 1),
                                                  sensor(row, col + 1), sensor(row, col + 2));
            at(row, col, Vertical) = difference(sensor(row - 2, col), sensor(row - 1, col),
                                                sensor(row + 1, col), sensor(row + 2, col));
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
    // `raw(k)` and `smooth(k)` are the values k steps from the centre.
    template <class Raw, class Smooth>
    static void estimate(Raw raw, Smooth smooth, float& value, float& variance) {
        float mean = 0;
        for (int k = -4; k <= 4; ++k)
            mean += smooth(k);
        mean /= 9;
        float signal = 1e-7f, noise = 1e-7f;
        for (int k = -4; k <= 4; ++k) {
            const float s = smooth(k) - mean;
            const float n = raw(k) - smooth(k);
            signal += s * s;
            noise += n * n;
        }
        value = (raw(0) * signal + smooth(0) * noise) / (signal + noise);
        variance = signal * noise / (signal + noise);
    }

    void fuseDirections(int row) const {
        for (int col = kMargin - 2; col < kTile - kMargin + 2; ++col) {
            if (colour(row, col) == 1)
                continue;
            auto along = [&](int plane) { return [&, plane](int k) { return at(row, col + k, plane); }; };
            auto down = [&](int plane) { return [&, plane](int k) { return at(row + k, col, plane); }; };
            float horizontal, horizontalVariance, vertical, verticalVariance;
            estimate(along(Horizontal), along(SmoothHorizontal), horizontal, horizontalVariance);
            estimate(down(Vertical), down(SmoothVertical), vertical, verticalVariance);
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
            const float cfaValue = sensor(row, col);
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
    float& at(int row, int col, int plane) const { return planes_.at(row, col, plane); }

    int top_, left_;
    const TilePlanes& planes_;
    int rows_[kTile + 4];
    int cols_[kTile + 4];
    int rowColours_[kTile + 4][2];
};

// All stages of one tile, each over the rows it needs.
void interpolateTile(const TileWalker& tile) {
    // a row's low-pass differences four rows after its differences, its
    // fusion four rows after that: each reads four rows around
    for (int row = 0; row < kTile; ++row) {
        tile.directionalDifferences(row);
        if (row - 4 >= 4)
            tile.smoothDifferences(row - 4);
        if (row - 8 >= kMargin - 2 && row - 8 < kTile - kMargin + 2)
            tile.fuseDirections(row - 8);
    }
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
        const int next = differences == RedDifference ? MedianRed : RedDifference;
        for (int row = kMargin; row < kTile - kMargin; ++row)
            tile.medianDifferences(row, differences, next);
        differences = next;
    }
    for (int row = kMargin; row < kTile - kMargin; ++row)
        tile.writeRow(row, differences);
}

void* lmmse_interpolate_core(void*) {
    // A worker without a buffer leaves its tiles to the others.
    const TilePlanes planes(run.median);
    if (!planes.allocated())
        return nullptr;
    int top = 0, left = 0;
    while (run.tiles->next(top, left))
        interpolateTile(TileWalker(top, left, planes));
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
