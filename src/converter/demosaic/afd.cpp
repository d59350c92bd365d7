// Adaptive filtered demosaicing for Bayer sensors.
//
// A luminance estimate is taken at green sites with a 5 x 5 low-pass filter
// of the mosaic and carried to red and blue sites with edge-adaptive weights.
// The missing red and blue values then follow from the colour-minus-luminance
// differences of the four nearest sites of that colour: their median where
// the differences form an edge or corner, the mean along the smoother
// direction where they form a stripe. Refinement passes repeat the luminance
// estimate at red and blue sites with the interpolated colours. Green at red
// and blue sites comes last, from the luminance and the green-minus-luminance
// differences around it.
//
// The intermediate values live in four-channel pixels like the image's
// (luminance in the fourth channel, the colours in the channels they end up
// in). With one pass each worker takes the next tile of 248 x 248 output
// pixels, copies its surroundings into a buffer of its own, computes the
// intermediate values on a small margin around the tile there (they depend
// on the mosaic only, so neighbouring tiles agree on them) and writes back
// the tile's own pixels. More passes would need ever wider margins, so they
// take the whole image as one tile, worked in place stage by stage, each
// stage's rows shared among the workers.

#include "bayer_cell.h"
#include "converter/common/thread_engine.h"
#include "demosaic.h"
#include "tile_queue.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace zentavo::converter {

namespace {

constexpr int kTileStep = 248;
constexpr int kFirstTile = 4;
// How far beyond its own pixels a tile reads the mosaic: the luminance at
// green sites three pixels out, through its 5 x 5 filter.
constexpr int kReach = 5;
// A tile's pixels with that reach on every side.
constexpr int kWindowEdge = kTileStep + 2 * kReach;

// Luminance is kept in the channel that three-colour images leave unused.
constexpr int kLuma = 3;

// Weights of the four cardinal neighbours of a red or blue site, in units of
// 1/65535 so that one entry takes eight bytes.
struct Weights {
    uint16_t left, up, right, down;
};

inline float toUnit(uint16_t sample) {
    return sample * (1.0f / 65535.0f);
}

inline uint16_t toSample(float value) {
    float scaled = value * 65535.0f + 0.5f;
    if (!(scaled > 0.0f))
        scaled = 0.0f;
    if (scaled > 65535.0f)
        scaled = 65535.0f;
    return static_cast<uint16_t>(scaled);
}

// Colour of the four nearest sites minus their luminance, d[0] up (or
// north-west), d[1] left (north-east), d[2] right (south-west), d[3] down
// (south-east); a[] are their colour values. Edges and corners take the
// median, stripes the mean along the smoother of the two axes.
// Both answers are computed and one is picked, because which one applies
// changes from pixel to pixel.
float patternDifference(const float d[4], const float a[4]) {
    const float mean = 0.25f * (d[0] + d[1] + d[2] + d[3]);
    const int above = (d[0] > mean) + (d[1] > mean) + (d[2] > mean) + (d[3] > mean);
    // the two middle values of the four
    const float lowerMiddle = std::max(std::min(d[0], d[1]), std::min(d[2], d[3]));
    const float upperMiddle = std::min(std::max(d[0], d[1]), std::max(d[2], d[3]));
    const float median = 0.5f * (lowerMiddle + upperMiddle);
    const float first = std::fabs(a[0] - a[3]);
    const float second = std::fabs(a[1] - a[2]);
    const float stripe = first < second ? 0.5f * (d[0] + d[3]) : 0.5f * (d[1] + d[2]);
    return (above & 1) ? median : stripe;
}

struct AfdRun {
    MosaicImage* image = nullptr;
    TileQueue* tiles = nullptr;
    int mode = 2; // of runThreads
    int passes = 1;
    int colourOf[2][2] = {};
};
AfdRun run;

// The rows and columns a stage covers: the tile's own region widened by
// `margin`, kept `inset` away from the image edge.
struct Span {
    int first, last;
};

// Where a tile's pixels are kept: rows and columns from (top, left) on, in
// rows `stride` pixels apart (the image itself, or a worker's copy).
struct PixelWindow {
    uint16_t (*pixels)[4];
    long stride;
    int top;
    int left;

    uint16_t* at(int row, int col) const {
        return pixels[(row - top) * stride + (col - left)];
    }
};

class AfdTile {
  public:
    AfdTile(int top, int left, int step) : image_(*run.image) {
        rows_ = {top, std::min(top + step, image_.height - kFirstTile)};
        cols_ = {left, std::min(left + step, image_.width - kFirstTile)};
        window_ = {image_.image, image_.width, 0, 0};
    }

    Span rows(int margin, int inset) const { return widen(rows_, margin, inset, image_.height); }
    Span cols(int margin, int inset) const { return widen(cols_, margin, inset, image_.width); }

    // The pixels the tile owns: its own region, out to the image's edge
    // where no other tile reaches.
    Span ownRows() const { return own(rows_, image_.height); }
    Span ownCols() const { return own(cols_, image_.width); }

    // Works on a copy of the tile's surroundings in `buffer` (kWindowEdge
    // pixels square): the tile's own pixels as they are, the others with
    // their sensor value only, which is all the stages read of them.
    void copyIn(uint16_t (*buffer)[4]) {
        const Span rows = widen(rows_, kReach, 0, image_.height);
        const Span cols = widen(cols_, kReach, 0, image_.width);
        const PixelWindow copy{buffer, kWindowEdge, rows.first, cols.first};
        const Span mineRows = ownRows(), mineCols = ownCols();
        for (int row = rows.first; row < rows.last; ++row)
            for (int col = cols.first; col < cols.last; ++col) {
                const uint16_t* from = window_.at(row, col);
                uint16_t* to = copy.at(row, col);
                const bool mine = row >= mineRows.first && row < mineRows.last &&
                                  col >= mineCols.first && col < mineCols.last;
                for (int c = 0; c < 4; ++c)
                    to[c] = mine || c == colour(row, col) ? from[c] : 0;
            }
        window_ = copy;
    }

    // Writes the colours the sensor did not record of the tile's own
    // pixels from the copy into the image.
    void writeBack() const {
        const PixelWindow image{image_.image, image_.width, 0, 0};
        const Span rows = ownRows(), cols = ownCols();
        for (int row = rows.first; row < rows.last; ++row)
            for (int col = cols.first; col < cols.last; ++col) {
                const int own = colour(row, col);
                const uint16_t* from = window_.at(row, col);
                uint16_t* to = image.at(row, col);
                for (int c = 0; c < 4; ++c)
                    if (c != own)
                        to[c] = from[c];
            }
    }

    // Low-pass luminance at the green sites of a row.
    void lumaAtGreen(int row, Span span) const {
        for (int col = firstOf(row, span.first, true); col < span.last; col += 2)
            pixel(row, col)[kLuma] = greenLumaSample(row, col);
    }

    // Edge-adaptive weights of the red and blue sites of a row (into
    // `weights`, one entry per site), then their luminance from the
    // luminance-minus-colour of the green neighbours. In the first pass the
    // greens' colour is their linear estimate.
    void lumaAtRedBlue(int row, Span span, std::vector<Weights>& weights, bool firstPass) const {
        const int start = firstOf(row, span.first, false);
        weights.resize(static_cast<size_t>(std::max(span.last - start + 1, 0) / 2));
        Weights* w = weights.data();
        for (int col = start; col < span.last; col += 2, ++w)
            *w = adaptiveWeights(row, col);
        w = weights.data();
        for (int col = start; col < span.last; col += 2, ++w) {
            const int own = colour(row, col);
            const float value = sample(row, col);
            auto greenEstimate = [&](int dy, int dx) {
                if (!firstPass)
                    return toUnit(pixel(row + dy, col + dx)[own]);
                return 0.5f * (value + sample(row + 2 * dy, col + 2 * dx));
            };
            auto term = [&](uint16_t weight, int dy, int dx) {
                return toUnit(weight) * (luma(row + dy, col + dx) - greenEstimate(dy, dx));
            };
            const float sum = toUnit(w->left) + toUnit(w->up) + toUnit(w->right) + toUnit(w->down);
            const float correction = term(w->left, 0, -1) + term(w->up, -1, 0) +
                                     term(w->right, 0, 1) + term(w->down, 1, 0);
            pixel(row, col)[kLuma] = toSample(value + correction / sum);
        }
    }

    // Blue at red sites and red at blue sites, from the diagonal neighbours.
    void redBlueAtBlueRed(int row, Span span) const {
        for (int col = firstOf(row, span.first, false); col < span.last; col += 2) {
            const int other = 2 - colour(row, col);
            float d[4], a[4];
            int k = 0;
            for (int dy : {-1, 1})
                for (int dx : {-1, 1}) {
                    a[k] = sample(row + dy, col + dx);
                    d[k] = a[k] - luma(row + dy, col + dx);
                    ++k;
                }
            // order: north-west, north-east, south-west, south-east; the
            // diagonals pair the first with the last and the middle two
            pixel(row, col)[other] = toSample(luma(row, col) + patternDifference(d, a));
        }
    }

    // Red and blue at green sites, from the four cardinal neighbours.
    void redBlueAtGreen(int row, Span span) const {
        for (int col = firstOf(row, span.first, true); col < span.last; col += 2)
            for (int target : {0, 2}) {
                static constexpr int offsets[4][2] = {{-1, 0}, {0, -1}, {0, 1}, {1, 0}};
                float d[4], a[4];
                for (int k = 0; k < 4; ++k) {
                    const int y = row + offsets[k][0], x = col + offsets[k][1];
                    a[k] = toUnit(pixel(y, x)[target]);
                    d[k] = a[k] - luma(y, x);
                }
                pixel(row, col)[target] = toSample(luma(row, col) + patternDifference(d, a));
            }
    }

    void greenAtRedBlue(int row, Span span) const {
        for (int col = firstOf(row, span.first, false); col < span.last; col += 2) {
            float sum = 0;
            for (auto [dy, dx] : {std::pair{-1, 0}, {0, -1}, {0, 1}, {1, 0}})
                sum += sample(row + dy, col + dx) - luma(row + dy, col + dx);
            pixel(row, col)[1] = toSample(luma(row, col) + 0.25f * sum);
        }
    }

  private:
    static Span widen(Span own, int margin, int inset, int size) {
        return {std::max(own.first - margin, inset), std::min(own.last + margin, size - inset)};
    }
    static Span own(Span span, int size) {
        return {span.first == kFirstTile ? 0 : span.first,
                span.last == size - kFirstTile ? size : span.last};
    }

    int colour(int row, int col) const { return run.colourOf[row & 1][col & 1]; }
    int firstOf(int row, int from, bool green) const {
        return (colour(row, from) == 1) == green ? from : from + 1;
    }
    uint16_t* pixel(int row, int col) const { return window_.at(row, col); }
    float sample(int row, int col) const { return toUnit(pixel(row, col)[colour(row, col)]); }
    float luma(int row, int col) const { return toUnit(pixel(row, col)[kLuma]); }

    // The 5 x 5 low-pass filter at a green site, as stored.
    uint16_t greenLumaSample(int row, int col) const {
        auto s = [&](int dy, int dx) { return sample(row + dy, col + dx); };
        const float luma = (s(-2, -1) + s(-2, 1) + s(-1, -2) + s(-1, 2) + s(1, -2) + s(1, 2) +
                            s(2, -1) + s(2, 1) - 2.0f * (s(-2, 0) + s(0, -2) + s(0, 2) + s(2, 0)) -
                            4.0f * (s(-1, -1) + s(-1, 1) + s(1, -1) + s(1, 1)) +
                            6.0f * (s(-1, 0) + s(0, -1) + s(0, 1) + s(1, 0)) + 56.0f * s(0, 0)) /
                           64.0f;
        return toSample(luma);
    }

    Weights adaptiveWeights(int row, int col) const {
        const float value = sample(row, col);
        const float dgh = std::fabs(sample(row, col + 1) - sample(row, col - 1));
        const float dgv = std::fabs(sample(row + 1, col) - sample(row - 1, col));
        const float left = 1.0f / (1.0f + std::fabs(value - sample(row, col - 2)) + dgh);
        const float right = 1.0f / (1.0f + std::fabs(value - sample(row, col + 2)) + dgh);
        const float up = 1.0f / (1.0f + std::fabs(value - sample(row - 2, col)) + dgv);
        const float down = 1.0f / (1.0f + std::fabs(value - sample(row + 2, col)) + dgv);
        const float sum = left + right + up + down;
        return {toSample(left / sum), toSample(up / sum), toSample(right / sum),
                toSample(down / sum)};
    }

    MosaicImage& image_;
    Span rows_, cols_;
    PixelWindow window_;
};

using RowWork = std::function<void(int row, std::vector<Weights>& weights)>;

// The stages of AFD over a tile, in order: each covers some rows, and
// `runStage(rows, work)` runs `work` on each of them. Each stage reads its
// neighbours one pixel further out, so the stages start three, two and one
// pixels around the tile; the values there are the ones the neighbouring
// tile computes too.
template <class RunStage> void forEachStage(const AfdTile& tile, RunStage&& runStage) {
    const int margin = 2;
    runStage(tile.rows(3, 2), [&](int row, std::vector<Weights>&) {
        tile.lumaAtGreen(row, tile.cols(3, 2));
    });
    for (int pass = 0; pass < run.passes; ++pass) {
        const bool last = pass == run.passes - 1;
        runStage(tile.rows(margin, 3), [&, pass](int row, std::vector<Weights>& weights) {
            tile.lumaAtRedBlue(row, tile.cols(margin, 3), weights, pass == 0);
        });
        runStage(tile.rows(margin / 2, 4), [&](int row, std::vector<Weights>&) {
            tile.redBlueAtBlueRed(row, tile.cols(margin / 2, 4));
        });
        runStage(tile.rows(0, 5), [&, last](int row, std::vector<Weights>&) {
            tile.redBlueAtGreen(row, tile.cols(0, 5));
            if (last)
                tile.greenAtRedBlue(row, tile.cols(0, 3));
        });
    }
}

void* afd_interpolate_core(void*) {
    // A worker without a buffer leaves its share to the others.
    std::unique_ptr<uint16_t[][4]> buffer(new (std::nothrow)
                                              uint16_t[kWindowEdge * kWindowEdge][4]);
    if (!buffer)
        return nullptr;
    std::vector<Weights> weights;
    int top = 0, left = 0;
    while (run.tiles->next(top, left)) {
        AfdTile tile(top, left, kTileStep);
        tile.copyIn(buffer.get());
        forEachStage(tile, [&](Span rows, auto&& work) {
            for (int row = rows.first; row < rows.last; ++row)
                work(row, weights);
        });
        tile.writeBack();
    }
    return nullptr;
}

// One stage of the image as one tile: worker i takes its rows i, i + n, ...
struct WholeImageStage {
    Span rows;
    const RowWork* work = nullptr;
};
WholeImageStage wholeImageStage;

void* wholeImageStageWorker(void* workerIndex) {
    std::vector<Weights> weights;
    for (int row = wholeImageStage.rows.first + *static_cast<int*>(workerIndex);
         row < wholeImageStage.rows.last; row += mt.nThreads)
        (*wholeImageStage.work)(row, weights);
    return nullptr;
}

// Each stage is a run of its own, so that it sees the whole of the one
// before it.
void interpolateWholeImage(const MosaicImage& image) {
    if (image.height <= 2 * kFirstTile || image.width <= 2 * kFirstTile)
        return;
    const AfdTile tile(kFirstTile, kFirstTile, std::max(image.width, image.height));
    forEachStage(tile, [](Span rows, const RowWork& work) {
        wholeImageStage = {rows, &work};
        mt.worker = wholeImageStageWorker;
        runThreads(run.mode);
    });
    wholeImageStage = {};
}

// The border fill, shared by rows, once every tile is done: the tiles leave
// their values near the edge to it.
void* fillBorder(void* workerIndex) {
    borderInterpolateRows(*run.image, run.passes + 6, *static_cast<int*>(workerIndex),
                          mt.nThreads);
    return nullptr;
}

} // namespace

void afd_interpolate(MosaicImage& image, int passes) {
    progressDisplayed_afd = 0;
    if (!image.image || passes < 1 || !readBayerCell(image, run.colourOf))
        return;
    run.image = &image;
    run.mode = tilesIndependent(image) ? 2 : 0;
    run.passes = passes;
    mt.option1 = passes;
    if (passes == 1) {
        const TileMark marks[] = {{(image.height & ~1) / 2, 75}};
        TileQueue tiles({kFirstTile, kFirstTile, kTileStep, image.height - kFirstTile,
                         image.width - kFirstTile},
                        marks, progressDisplayed_afd);
        run.tiles = &tiles;
        mt.worker = afd_interpolate_core;
        runThreads(run.mode);
        run.tiles = nullptr;
    } else {
        interpolateWholeImage(image);
    }
    mt.worker = fillBorder;
    runThreads(run.mode);
    run = AfdRun{};
}

} // namespace zentavo::converter
