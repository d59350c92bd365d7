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
// The intermediate values live in the image itself (luminance in the fourth
// channel, the colours in the channels they end up in), so no image-sized
// buffer is needed. The image is walked in tiles of 248 x 248 output pixels;
// each tile computes its intermediate values on a small margin around it, and
// those depend on the mosaic only, so neighbouring tiles agree on them.

#include "bayer_cell.h"
#include "converter/common/progress.h"
#include "converter/common/thread_engine.h"
#include "demosaic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zentavo::converter {

namespace {

constexpr int kTileStep = 248;
constexpr int kFirstTile = 4;
constexpr int kWeightEntries = 32768;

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
    Weights* weights = nullptr;
    int passes = 1;
    int colourOf[2][2] = {};
};
AfdRun run;

// The rows and columns a stage covers: the tile's own region widened by
// `margin`, kept `inset` away from the image edge.
struct Span {
    int first, last;
};

class AfdTile {
  public:
    AfdTile(int top, int left, int step) : image_(*run.image) {
        rows_ = {top, std::min(top + step, image_.height - kFirstTile)};
        cols_ = {left, std::min(left + step, image_.width - kFirstTile)};
    }

    Span rows(int margin, int inset) const { return widen(rows_, margin, inset, image_.height); }
    Span cols(int margin, int inset) const { return widen(cols_, margin, inset, image_.width); }

    // Low-pass luminance at the green sites of a row.
    void lumaAtGreen(int row, Span span) const {
        for (int col = firstOf(row, span.first, true); col < span.last; col += 2)
            pixel(row, col)[kLuma] = greenLumaSample(row, col);
    }

    // Edge-adaptive weights of the red and blue sites of a row, then their
    // luminance from the luminance-minus-colour of the green neighbours.
    // In the first pass the greens' colour is their linear estimate.
    void lumaAtRedBlue(int row, Span span, Weights* weights, bool firstPass) const {
        const int start = firstOf(row, span.first, false);
        Weights* w = weights;
        for (int col = start; col < span.last; col += 2, ++w)
            *w = adaptiveWeights(row, col);
        w = weights;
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

    int colour(int row, int col) const { return run.colourOf[row & 1][col & 1]; }
    int firstOf(int row, int from, bool green) const {
        return (colour(row, from) == 1) == green ? from : from + 1;
    }
    uint16_t* pixel(int row, int col) const {
        return image_.image[static_cast<long>(row) * image_.width + col];
    }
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
};

void showProgress(int top) {
    const int evenHeight = run.image->height & ~1;
    if (!progressDisplayed_afd && top > evenHeight / 2) {
        setProgressBar(75, 1);
        progressDisplayed_afd = 1;
    }
}

void* afd_interpolate_core(void* arg) {
    const int worker = *static_cast<int*>(arg);
    const int workers = mt.nThreads;
    // Each worker keeps the weights of the row it works on in its own part.
    Weights* weights = run.weights + worker * (kWeightEntries / workers);
    const MosaicImage& image = *run.image;
    int phase = 0;
    // A later pass of one tile would overwrite values that its finished
    // neighbours used, so more than one pass takes the image as one tile.
    const int step = run.passes == 1 ? kTileStep : std::max(image.width, image.height);
    for (int top = kFirstTile; top < image.height - kFirstTile; top += step)
        for (int left = kFirstTile; left < image.width - kFirstTile; left += step) {
            if (tileStopDecided())
                return nullptr;
            if (worker == 0)
                showProgress(top);
            const AfdTile tile(top, left, step);
            // Runs `work` on this worker's rows of `rows`, then waits for
            // the other workers.
            auto stage = [&](Span rows, auto&& work) {
                for (int row = rows.first + worker; row < rows.last; row += workers)
                    work(row);
                waitForSync(++phase);
            };
            // Each stage reads its neighbours one pixel further out, so the
            // stages start three, two and one pixels around the tile; the
            // values there are the ones the neighbouring tile computes too.
            const int margin = 2;
            const Span lumaRows = tile.rows(margin, 3);
            stage(tile.rows(3, 2), [&](int row) { tile.lumaAtGreen(row, tile.cols(3, 2)); });
            decideTileStop(worker);
            for (int pass = 0; pass < run.passes; ++pass) {
                const bool last = pass == run.passes - 1;
                stage(lumaRows, [&](int row) {
                    tile.lumaAtRedBlue(row, tile.cols(margin, 3), weights, pass == 0);
                });
                stage(tile.rows(margin / 2, 4),
                      [&](int row) { tile.redBlueAtBlueRed(row, tile.cols(margin / 2, 4)); });
                stage(tile.rows(0, 5), [&](int row) {
                    tile.redBlueAtGreen(row, tile.cols(0, 5));
                    if (last)
                        tile.greenAtRedBlue(row, tile.cols(0, 3));
                });
            }
        }
    // Every tile ended at the barrier, so the border fill may now overwrite
    // what they left near the edge.
    borderInterpolateRows(*run.image, run.passes + 6, worker, workers);
    return nullptr;
}

} // namespace

void afd_interpolate(MosaicImage& image, int passes) {
    progressDisplayed_afd = 0;
    if (!image.image || passes < 1 || !readBayerCell(image, run.colourOf))
        return;
    auto* weights = static_cast<Weights*>(std::calloc(kWeightEntries, sizeof(Weights)));
    if (!weights)
        return;
    run.image = &image;
    run.weights = weights;
    run.passes = passes;
    mt.option1 = passes;
    mt.worker = afd_interpolate_core;
    runThreads(2, true);
    std::free(weights);
    run = AfdRun{};
}

} // namespace zentavo::converter
