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
// The stages work on float planes (the sensor values, the luminance and the
// three colours), each row split by column parity, so that the sites of one
// colour lie side by side and the loops over them vectorise. Every value a
// stage stores is quantised to 16 bits as the image would hold it, so the
// planes hold exactly what the image's four-channel pixels would (luminance
// goes to the fourth channel, which three-colour images leave unused). With
// one pass each worker takes the next tile of 248 x 248 output pixels, loads
// the sensor values of its surroundings into planes of its own, computes the
// intermediate values on a small margin around the tile there (they depend
// on the mosaic only, so neighbouring tiles agree on them) and writes back
// the tile's own pixels. More passes would need ever wider margins, so they
// take the whole image as one tile, worked in place stage by stage: each
// stage's rows are shared among the workers in bands, and a band's
// surroundings are loaded from the image into planes and its results stored
// back.

#include "bayer_cell.h"
#include "converter/common/thread_engine.h"
#include "demosaic.h"
#include "tile_queue.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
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
// On the whole image a worker takes this many rows of a stage at a time,
// and reads up to two rows beyond them.
constexpr int kBandRows = 16;
constexpr int kBandReach = 2;

// Luminance is kept in the channel that three-colour images leave unused.
constexpr int kLuma = 3;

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

// toUnit(toSample(value)), written with selects so that loops over it
// vectorise: what a stage stores is what the image would hold.
inline float quantised(float value) {
    float scaled = value * 65535.0f + 0.5f;
    scaled = scaled > 0.0f ? scaled : 0.0f;
    scaled = scaled > 65535.0f ? 65535.0f : scaled;
    return static_cast<float>(static_cast<int>(scaled)) * (1.0f / 65535.0f);
}

// Colour of the four nearest sites minus their luminance, d0 up (or
// north-west), d1 left (north-east), d2 right (south-west), d3 down
// (south-east); a0 to a3 are their colour values. Edges and corners take the
// median, stripes the mean along the smoother of the two axes.
// Both answers are computed and one is selected, because which one applies
// changes from pixel to pixel.
inline float patternDifference(float d0, float d1, float d2, float d3, float a0, float a1, float a2,
                               float a3) {
    const float mean = 0.25f * (d0 + d1 + d2 + d3);
    const int above = (d0 > mean) + (d1 > mean) + (d2 > mean) + (d3 > mean);
    // the two middle values of the four
    const float lowerMiddle = std::max(std::min(d0, d1), std::min(d2, d3));
    const float upperMiddle = std::min(std::max(d0, d1), std::max(d2, d3));
    const float median = 0.5f * (lowerMiddle + upperMiddle);
    const float first = std::fabs(a0 - a3);
    const float second = std::fabs(a1 - a2);
    const float along = 0.5f * (d0 + d3);
    const float across = 0.5f * (d1 + d2);
    const float stripe = first < second ? along : across;
    return (above & 1) ? median : stripe;
}

// The rows and columns a stage covers: the tile's own region widened by
// `margin`, kept `inset` away from the image edge.
struct Span {
    int first, last;
};

Span intersect(Span a, Span b) {
    return {std::max(a.first, b.first), std::min(a.last, b.last)};
}

struct AfdRun {
    MosaicImage* image = nullptr;
    TileQueue* tiles = nullptr;
    int mode = 2; // of runThreads
    int passes = 1;
    int colourOf[2][2] = {};
};
AfdRun run;

int colour(int row, int col) {
    return run.colourOf[row & 1][col & 1];
}

// The column parity of a row's green sites.
int greenParity(int row) {
    return run.colourOf[row & 1][0] == 1 ? 0 : 1;
}

// The planes a stage reads and writes; the colour planes follow the image's
// channels.
enum Plane { kSensorPlane, kLumaPlane, kRedPlane, kGreenPlane, kBluePlane, kPlaneCount };

int planeOfChannel(int channel) {
    return channel == kLuma ? kLumaPlane : kRedPlane + channel;
}

// Float planes of a window of the image. Each row is kept as two halves, the
// even and the odd columns, so that sites two columns apart are neighbours.
class Planes {
  public:
    // Room for windows of up to `rows` x `cols` pixels; false when memory is
    // short.
    bool reserve(int rows, int cols) {
        capacity_ = size_t{kPlaneCount} * rows * 2 * halfWidthFor(cols);
        // cleared, so that the vector loops never read undefined values, not
        // even those whose results they discard
        data_.reset(new (std::nothrow) float[capacity_]());
        return data_ != nullptr;
    }

    // Takes rows and cols as the window; they must fit the reserved room.
    void place(Span rows, Span cols) {
        top_ = rows.first;
        rows_ = rows.last - rows.first;
        colBase_ = cols.first & ~1;
        halfWidth_ = halfWidthFor(cols.last - colBase_);
    }

    // The half row of `parity` of a plane: entry index(col) is col.
    float* half(int plane, int row, int parity) const {
        const size_t halfRow =
            (static_cast<size_t>(plane) * rows_ + static_cast<size_t>(row - top_)) * 2 +
            static_cast<size_t>(parity);
        return data_.get() + halfRow * halfWidth_;
    }
    int index(int col) const { return (col - colBase_) >> 1; }

  private:
    static size_t halfWidthFor(int cols) { return static_cast<size_t>(cols + 1) / 2; }

    std::unique_ptr<float[]> data_;
    size_t capacity_ = 0;
    int top_ = 0, rows_ = 0, colBase_ = 0;
    size_t halfWidth_ = 0;
};

// The sites of one colour kind (green, or red and blue) of a row within a
// span of columns: the first one's column and how many there are.
struct RowSites {
    int firstCol;
    int count;
};

RowSites sitesOf(int row, Span cols, bool green) {
    const int first = (greenParity(row) == (cols.first & 1)) == green ? cols.first : cols.first + 1;
    return {first, std::max(cols.last - first + 1, 0) / 2};
}

// A plane around a row's sites: same(dy)[i] is the value dy rows away in the
// column of site i, same(dy)[i - 1] and same(dy)[i + 1] two columns left and
// right of it; beside(dy)[i] and beside(dy)[i + 1] are one column left and
// right.
class Around {
  public:
    Around(const Planes& planes, int plane, int row, int firstCol)
        : planes_(planes), plane_(plane), row_(row), parity_(firstCol & 1),
          index_(planes.index(firstCol)) {}

    const float* same(int dy) const { return planes_.half(plane_, row_ + dy, parity_) + index_; }
    const float* beside(int dy) const {
        return planes_.half(plane_, row_ + dy, 1 - parity_) + index_ - (parity_ == 0 ? 1 : 0);
    }
    float* out() const { return planes_.half(plane_, row_, parity_) + index_; }

  private:
    const Planes& planes_;
    int plane_, row_, parity_, index_;
};

// The row kernels below are built for the baseline and for wider vectors,
// and the loader picks the version the processor runs; the file is built
// without fused multiply-adds, so all give the same bits.
// Their loops write one plane and read others, which never overlap.
#if defined(__GNUC__) && !defined(__clang__)
#define ZENTAVO_AFD_PLANES_APART _Pragma("GCC ivdep")
#else
#define ZENTAVO_AFD_PLANES_APART
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ZENTAVO_AFD_KERNEL [[gnu::target_clones("avx512f", "avx2", "default")]]
#else
#define ZENTAVO_AFD_KERNEL
#endif

// Low-pass luminance at the green sites of a row.
ZENTAVO_AFD_KERNEL void lumaAtGreen(const Planes& planes, int row, Span cols) {
    const RowSites sites = sitesOf(row, cols, true);
    const Around s(planes, kSensorPlane, row, sites.firstCol);
    const float *up2 = s.same(-2), *up2Beside = s.beside(-2), *up1 = s.same(-1),
                *up1Beside = s.beside(-1), *mid = s.same(0), *midBeside = s.beside(0),
                *down1 = s.same(1), *down1Beside = s.beside(1), *down2 = s.same(2),
                *down2Beside = s.beside(2);
    float* luma = Around(planes, kLumaPlane, row, sites.firstCol).out();
    ZENTAVO_AFD_PLANES_APART
    for (int i = 0; i < sites.count; ++i) {
        const float value =
            (up2Beside[i] + up2Beside[i + 1] + up1[i - 1] + up1[i + 1] + down1[i - 1] +
             down1[i + 1] + down2Beside[i] + down2Beside[i + 1] -
             2.0f * (up2[i] + mid[i - 1] + mid[i + 1] + down2[i]) -
             4.0f * (up1Beside[i] + up1Beside[i + 1] + down1Beside[i] + down1Beside[i + 1]) +
             6.0f * (up1[i] + midBeside[i] + midBeside[i + 1] + down1[i]) + 56.0f * mid[i]) /
            64.0f;
        luma[i] = quantised(value);
    }
}

// Edge-adaptive weights of the red and blue sites of a row, then their
// luminance from the luminance-minus-colour of the green neighbours. In the
// first pass the greens' colour is their linear estimate. The weights are
// quantised to steps of 1/65535.
ZENTAVO_AFD_KERNEL void lumaAtRedBlue(const Planes& planes, int row, Span cols, bool firstPass) {
    const RowSites sites = sitesOf(row, cols, false);
    const Around s(planes, kSensorPlane, row, sites.firstCol);
    const Around l(planes, kLumaPlane, row, sites.firstCol);
    const Around own(planes, kRedPlane + colour(row, sites.firstCol), row, sites.firstCol);
    const float *up2 = s.same(-2), *up1 = s.same(-1), *mid = s.same(0), *beside = s.beside(0),
                *down1 = s.same(1), *down2 = s.same(2);
    const float *lumaUp = l.same(-1), *lumaBeside = l.beside(0), *lumaDown = l.same(1);
    const float *ownUp = own.same(-1), *ownBeside = own.beside(0), *ownDown = own.same(1);
    float* luma = l.out();
    // one loop for each kind of green estimate, so that neither has a branch
    auto sitesWith = [&](auto linearGreen) {
        ZENTAVO_AFD_PLANES_APART
        for (int i = 0; i < sites.count; ++i) {
            const float value = mid[i];
            const float dgh = std::fabs(beside[i + 1] - beside[i]);
            const float dgv = std::fabs(down1[i] - up1[i]);
            const float left = 1.0f / (1.0f + std::fabs(value - mid[i - 1]) + dgh);
            const float right = 1.0f / (1.0f + std::fabs(value - mid[i + 1]) + dgh);
            const float up = 1.0f / (1.0f + std::fabs(value - up2[i]) + dgv);
            const float down = 1.0f / (1.0f + std::fabs(value - down2[i]) + dgv);
            const float sum = left + right + up + down;
            const float wLeft = quantised(left / sum), wUp = quantised(up / sum),
                        wRight = quantised(right / sum), wDown = quantised(down / sum);
            float greenLeft, greenUp, greenRight, greenDown;
            if constexpr (linearGreen) {
                greenLeft = 0.5f * (value + mid[i - 1]);
                greenUp = 0.5f * (value + up2[i]);
                greenRight = 0.5f * (value + mid[i + 1]);
                greenDown = 0.5f * (value + down2[i]);
            } else {
                greenLeft = ownBeside[i];
                greenUp = ownUp[i];
                greenRight = ownBeside[i + 1];
                greenDown = ownDown[i];
            }
            const float weightSum = wLeft + wUp + wRight + wDown;
            const float correction =
                wLeft * (lumaBeside[i] - greenLeft) + wUp * (lumaUp[i] - greenUp) +
                wRight * (lumaBeside[i + 1] - greenRight) + wDown * (lumaDown[i] - greenDown);
            luma[i] = quantised(value + correction / weightSum);
        }
    };
    if (firstPass)
        sitesWith(std::true_type{});
    else
        sitesWith(std::false_type{});
}

// Blue at red sites and red at blue sites, from the diagonal neighbours.
ZENTAVO_AFD_KERNEL void otherAtRedBlue(const Planes& planes, int row, Span cols) {
    const RowSites sites = sitesOf(row, cols, false);
    const int other = 2 - colour(row, sites.firstCol);
    const Around s(planes, kSensorPlane, row, sites.firstCol);
    const Around l(planes, kLumaPlane, row, sites.firstCol);
    const float *above = s.beside(-1), *below = s.beside(1);
    const float *lumaAbove = l.beside(-1), *luma = l.same(0), *lumaBelow = l.beside(1);
    float* out = Around(planes, kRedPlane + other, row, sites.firstCol).out();
    ZENTAVO_AFD_PLANES_APART
    for (int i = 0; i < sites.count; ++i) {
        // north-west, north-east, south-west, south-east: the diagonals pair
        // the first with the last and the middle two
        const float a0 = above[i], a1 = above[i + 1], a2 = below[i], a3 = below[i + 1];
        out[i] = quantised(luma[i] + patternDifference(a0 - lumaAbove[i], a1 - lumaAbove[i + 1],
                                                       a2 - lumaBelow[i], a3 - lumaBelow[i + 1], a0,
                                                       a1, a2, a3));
    }
}

// Red and blue at green sites, from the four cardinal neighbours: their
// sensor value where they are of that colour, else their interpolated one.
ZENTAVO_AFD_KERNEL void redBlueAtGreen(const Planes& planes, int row, Span cols) {
    const RowSites sites = sitesOf(row, cols, true);
    const Around l(planes, kLumaPlane, row, sites.firstCol);
    const float *lumaUp = l.same(-1), *lumaBeside = l.beside(0), *lumaDown = l.same(1),
                *luma = l.same(0);
    // the colour of the red and blue sites in this row
    const int besideColour = colour(row, sites.firstCol + 1);
    for (int target : {0, 2}) {
        const Around inRow(planes, target == besideColour ? kSensorPlane : kRedPlane + target, row,
                           sites.firstCol);
        const Around inColumn(planes, target == besideColour ? kRedPlane + target : kSensorPlane,
                              row, sites.firstCol);
        const float *up = inColumn.same(-1), *beside = inRow.beside(0), *down = inColumn.same(1);
        float* out = Around(planes, kRedPlane + target, row, sites.firstCol).out();
        ZENTAVO_AFD_PLANES_APART
        for (int i = 0; i < sites.count; ++i) {
            const float a0 = up[i], a1 = beside[i], a2 = beside[i + 1], a3 = down[i];
            out[i] = quantised(luma[i] + patternDifference(a0 - lumaUp[i], a1 - lumaBeside[i],
                                                           a2 - lumaBeside[i + 1], a3 - lumaDown[i],
                                                           a0, a1, a2, a3));
        }
    }
}

// Green at red and blue sites, from the green-minus-luminance around them.
ZENTAVO_AFD_KERNEL void greenAtRedBlue(const Planes& planes, int row, Span cols) {
    const RowSites sites = sitesOf(row, cols, false);
    const Around s(planes, kSensorPlane, row, sites.firstCol);
    const Around l(planes, kLumaPlane, row, sites.firstCol);
    const float *up = s.same(-1), *beside = s.beside(0), *down = s.same(1);
    const float *lumaUp = l.same(-1), *lumaBeside = l.beside(0), *lumaDown = l.same(1),
                *luma = l.same(0);
    float* out = Around(planes, kGreenPlane, row, sites.firstCol).out();
    ZENTAVO_AFD_PLANES_APART
    for (int i = 0; i < sites.count; ++i) {
        float sum = 0;
        sum += up[i] - lumaUp[i];
        sum += beside[i] - lumaBeside[i];
        sum += beside[i + 1] - lumaBeside[i + 1];
        sum += down[i] - lumaDown[i];
        out[i] = quantised(luma[i] + 0.25f * sum);
    }
}

enum class Step { LumaAtGreen, LumaAtRedBlue, OtherAtRedBlue, RedBlueAtGreen, GreenAtRedBlue };

struct Stage {
    Step step;
    Span rows, cols;
    bool firstPass = true;
};

void runRow(const Stage& stage, const Planes& planes, int row) {
    switch (stage.step) {
    case Step::LumaAtGreen:
        return lumaAtGreen(planes, row, stage.cols);
    case Step::LumaAtRedBlue:
        return lumaAtRedBlue(planes, row, stage.cols, stage.firstPass);
    case Step::OtherAtRedBlue:
        return otherAtRedBlue(planes, row, stage.cols);
    case Step::RedBlueAtGreen:
        return redBlueAtGreen(planes, row, stage.cols);
    case Step::GreenAtRedBlue:
        return greenAtRedBlue(planes, row, stage.cols);
    }
}

// What a stage stores: an image channel at the green or at the red and blue
// sites (never the site's own colour, which is the sensor's).
struct Output {
    int channel;
    bool green;
};

std::span<const Output> outputsOf(Step step) {
    static constexpr Output lumaAtGreen[] = {{kLuma, true}};
    static constexpr Output lumaAtRedBlue[] = {{kLuma, false}};
    static constexpr Output otherAtRedBlue[] = {{0, false}, {2, false}};
    static constexpr Output redBlueAtGreen[] = {{0, true}, {2, true}};
    static constexpr Output greenAtRedBlue[] = {{1, false}};
    switch (step) {
    case Step::LumaAtGreen:
        return lumaAtGreen;
    case Step::LumaAtRedBlue:
        return lumaAtRedBlue;
    case Step::OtherAtRedBlue:
        return otherAtRedBlue;
    case Step::RedBlueAtGreen:
        return redBlueAtGreen;
    case Step::GreenAtRedBlue:
        break;
    }
    return greenAtRedBlue;
}

// Whether `step` stores `channel` at the sites of one parity of a row.
bool storedBy(Step step, int channel, int row, int parity) {
    const bool green = greenParity(row) == parity;
    for (const Output& output : outputsOf(step))
        if (output.channel == channel && output.green == green &&
            colour(row, parity) != channel)
            return true;
    return false;
}

// Loads the sensor values of rows x cols into the planes, and with
// `resultsBefore` also what the stages before that step have stored in the
// image. Not what the step stores itself: in rows beyond its own a worker
// never reads it, and another worker may be storing it there meanwhile.
void load(const Planes& planes, Span rows, Span cols, std::optional<Step> resultsBefore) {
    const long width = run.image->width;
    // The rows lie a whole image row apart, too far for the processor to
    // fetch them ahead by itself.
    constexpr int kAhead = 4;
    for (int row = rows.first; row < rows.last; ++row) {
        if (row + kAhead < rows.last) {
            const char* next = reinterpret_cast<const char*>(
                run.image->image[(row + kAhead) * width + cols.first]);
            for (long byte = 0; byte < (cols.last - cols.first) * 8L; byte += 64)
                __builtin_prefetch(next + byte);
        }
        for (int parity : {0, 1}) {
            const int first = (cols.first & 1) == parity ? cols.first : cols.first + 1;
            const int count = std::max(cols.last - first + 1, 0) / 2;
            if (count == 0)
                continue;
            const uint16_t* from = run.image->image[row * width + first];
            auto loadChannel = [&](int plane, int channel) {
                float* to = planes.half(plane, row, parity) + planes.index(first);
                for (int i = 0; i < count; ++i)
                    to[i] = toUnit(from[8 * i + channel]);
            };
            loadChannel(kSensorPlane, colour(row, first));
            if (resultsBefore)
                for (int channel : {0, 2, kLuma})
                    if (!storedBy(*resultsBefore, channel, row, parity))
                        loadChannel(planeOfChannel(channel), channel);
        }
    }
}

// Stores a stage's results for a row's columns from the planes into the
// image.
void storeRow(const Planes& planes, Step step, int row, Span cols) {
    for (const Output& output : outputsOf(step)) {
        const RowSites sites = sitesOf(row, cols, output.green);
        if (sites.count == 0 || colour(row, sites.firstCol) == output.channel)
            continue;
        const float* from =
            Around(planes, planeOfChannel(output.channel), row, sites.firstCol).same(0);
        uint16_t* to =
            run.image->image[static_cast<long>(row) * run.image->width + sites.firstCol] +
            output.channel;
        for (int i = 0; i < sites.count; ++i)
            to[8 * i] = toSample(from[i]);
    }
}

// The region of the image a tile interpolates, and the spans of its stages.
class AfdTile {
  public:
    AfdTile(int top, int left, int step) : image_(*run.image) {
        rows_ = {top, std::min(top + step, image_.height - kFirstTile)};
        cols_ = {left, std::min(left + step, image_.width - kFirstTile)};
    }

    Span rows(int margin, int inset) const { return widen(rows_, margin, inset, image_.height); }
    Span cols(int margin, int inset) const { return widen(cols_, margin, inset, image_.width); }

    // The pixels the tile owns: its own region, out to the image's edge
    // where no other tile reaches.
    Span ownRows() const { return own(rows_, image_.height); }
    Span ownCols() const { return own(cols_, image_.width); }

    // The pixels its stages read.
    Span windowRows() const { return rows(kReach, 0); }
    Span windowCols() const { return cols(kReach, 0); }

    // The stages of AFD over the tile, in order. Each reads its neighbours
    // one pixel further out, so the stages start three, two and one pixels
    // around the tile; the values there are the ones the neighbouring tile
    // computes too.
    std::vector<Stage> stages() const {
        std::vector<Stage> list{{Step::LumaAtGreen, rows(3, 2), cols(3, 2)}};
        for (int pass = 0; pass < run.passes; ++pass) {
            list.push_back({Step::LumaAtRedBlue, rows(2, 3), cols(2, 3), pass == 0});
            list.push_back({Step::OtherAtRedBlue, rows(1, 4), cols(1, 4)});
            list.push_back({Step::RedBlueAtGreen, rows(0, 5), cols(0, 5)});
        }
        list.push_back({Step::GreenAtRedBlue, rows(0, 5), cols(0, 3)});
        return list;
    }

  private:
    static Span widen(Span own, int margin, int inset, int size) {
        return {std::max(own.first - margin, inset), std::min(own.last + margin, size - inset)};
    }
    static Span own(Span span, int size) {
        return {span.first == kFirstTile ? 0 : span.first,
                span.last == size - kFirstTile ? size : span.last};
    }

    const MosaicImage& image_;
    Span rows_, cols_;
};

void* afd_interpolate_core(void*) {
    // A worker without planes leaves its share to the others.
    Planes planes;
    if (!planes.reserve(kWindowEdge, kWindowEdge + 1))
        return nullptr;
    int top = 0, left = 0;
    while (run.tiles->next(top, left)) {
        const AfdTile tile(top, left, kTileStep);
        planes.place(tile.windowRows(), tile.windowCols());
        load(planes, tile.windowRows(), tile.windowCols(), std::nullopt);
        const std::vector<Stage> stages = tile.stages();
        for (const Stage& stage : stages)
            for (int row = stage.rows.first; row < stage.rows.last; ++row)
                runRow(stage, planes, row);
        for (const Stage& stage : stages) {
            const Span rows = intersect(stage.rows, tile.ownRows());
            for (int row = rows.first; row < rows.last; ++row)
                storeRow(planes, stage.step, row, intersect(stage.cols, tile.ownCols()));
        }
    }
    return nullptr;
}

// One stage of the image as one tile, its rows taken in bands by whichever
// worker asks next.
struct WholeImageStage {
    Stage stage{};
    std::atomic<int> bandsTaken{0};
};
WholeImageStage wholeImageStage;

void* wholeImageStageWorker(void*) {
    const MosaicImage& image = *run.image;
    const Stage& stage = wholeImageStage.stage;
    Planes planes;
    if (!planes.reserve(kBandRows + 2 * kBandReach, image.width + 1))
        return nullptr;
    const Span allCols{0, image.width};
    for (;;) {
        const int first = stage.rows.first + kBandRows * wholeImageStage.bandsTaken++;
        if (first >= stage.rows.last)
            return nullptr;
        const Span band{first, std::min(first + kBandRows, stage.rows.last)};
        const Span read{std::max(band.first - kBandReach, 0),
                        std::min(band.last + kBandReach, image.height)};
        planes.place(read, allCols);
        load(planes, read, allCols,
             stage.step == Step::LumaAtGreen ? std::nullopt : std::optional(stage.step));
        for (int row = band.first; row < band.last; ++row)
            runRow(stage, planes, row);
        for (int row = band.first; row < band.last; ++row)
            storeRow(planes, stage.step, row, stage.cols);
    }
}

// Each stage is a run of its own, so that it sees the whole of the one
// before it.
void interpolateWholeImage(const MosaicImage& image) {
    if (image.height <= 2 * kFirstTile || image.width <= 2 * kFirstTile)
        return;
    const AfdTile tile(kFirstTile, kFirstTile, std::max(image.width, image.height));
    for (const Stage& stage : tile.stages()) {
        wholeImageStage.stage = stage;
        wholeImageStage.bandsTaken = 0;
        mt.worker = wholeImageStageWorker;
        runThreads(run.mode);
    }
}

// The border fill, shared by rows, once every tile is done: the tiles leave
// their values near the edge to it.
void* fillBorder(void* workerIndex) {
    borderInterpolateRows(*run.image, run.passes + 6, *static_cast<int*>(workerIndex), mt.nThreads);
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
