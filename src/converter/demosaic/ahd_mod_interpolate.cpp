// Adaptive homogeneity-directed interpolation in its modified form: the
// directional green estimates are not clamped to their neighbours, which
// keeps fine detail, and fall back to estimates of lower order only where
// they leave the 16-bit range. Horizontal and vertical interpolations are
// converted to CIELab; per pixel the more homogeneous one wins.
//
// Each worker takes the next tile of 512 x 512 pixels and works it out in its
// own buffer, row after row: a row's green, the red and blue of the row
// above, the homogeneity of the row above that and the output of the row
// above that again, so that CIELab values and homogeneity live only in a
// ring of a few rows. Consecutive tiles overlap by seven pixels; a tile
// writes its pixels up to where the next one starts writing.
#include "bayer_cell.h"
#include "cielab.h"
#include "converter/common/thread_engine.h"
#include "demosaic.h"
#include "tile_queue.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace zentavo::converter {

namespace {

constexpr int kTile = 512;
constexpr int kTileStart = 3;
constexpr int kTileStep = kTile - 7;
constexpr int kBorder = 6;

// Rows of the CIELab and homogeneity rings; a row is read up to two rows
// after it was written.
constexpr int kRingRows = 4;

using TileRgb = uint16_t[kTile][kTile][3];
using LabRing = int16_t[kRingRows][kTile][3];
using HomogeneityRing = uint8_t[kRingRows][kTile];

// buffer1: rgb, then lab, then homo, each for the two directions.
constexpr size_t kRgbBytes = 2 * sizeof(TileRgb);
constexpr size_t kLabBytes = 2 * sizeof(LabRing);
constexpr size_t kBuffer1Bytes = kRgbBytes + kLabBytes + 2 * sizeof(HomogeneityRing);

struct AhdRun {
    MosaicImage* image = nullptr;
    const CielabConverter* cielab = nullptr;
    TileQueue* tiles = nullptr;
};
AhdRun run;

// One worker's buffer1, carved.
struct TileBuffers {
    TileRgb* rgb;
    LabRing* labRing;
    HomogeneityRing* homoRing;

    explicit TileBuffers(char* buffer1)
        : rgb(reinterpret_cast<TileRgb*>(buffer1)),
          labRing(reinterpret_cast<LabRing*>(buffer1 + kRgbBytes)),
          homoRing(reinterpret_cast<HomogeneityRing*>(buffer1 + kRgbBytes + kLabBytes)) {}

    // The CIELab values and homogeneity of tile row `tr` in direction `d`.
    int16_t (*lab(int d, int tr) const)[3] { return labRing[d][tr % kRingRows]; }
    uint8_t* homo(int d, int tr) const { return homoRing[d][tr % kRingRows]; }
};

bool inRange(int value) {
    return value >= 0 && value <= 65535;
}

// Green at a red or blue pixel from its neighbours `stride` apart on a line:
// the usual five-point estimate, then a seven-point one, a smoother one and
// the plain mean, whichever first stays within range.
int greenOnLine(const uint16_t (*pix)[4], long stride, int colour) {
    const long s = stride;
    const int greens = pix[-s][1] + pix[s][1];
    const int curvature = 2 * pix[0][colour] - pix[-2 * s][colour] - pix[2 * s][colour];
    int value = (2 * greens + curvature + 2) >> 2;
    if (inRange(value))
        return value;
    value = (pix[-3 * s][1] + pix[3 * s][1] + 18 * curvature + 63 * greens + 64) >> 7;
    if (inRange(value))
        return value;
    value = (4 * greens + curvature + 4) >> 3;
    if (inRange(value))
        return value;
    return (greens + 1) >> 1;
}

struct Tile {
    int top;
    int left;
    int rowEnd(int inset) const {
        return std::min(top + kTile - inset, run.image->height - 3 - inset);
    }
    int colEnd(int inset) const {
        return std::min(left + kTile - inset, run.image->width - 3 - inset);
    }
    // The end of the pixels the tile writes: the next tile writes from its
    // first output row and column on.
    int outputRowEnd() const { return std::min(rowEnd(3), top + 3 + kTileStep); }
    int outputColEnd() const { return std::min(colEnd(3), left + 3 + kTileStep); }
};

void interpolateGreen(const Tile& tile, const TileBuffers& buffers, int row) {
    const MosaicImage& image = *run.image;
    const int colEnd = tile.colEnd(0);
    int col = tile.left + (image.colorAt(row, tile.left) & 1);
    const int colour = image.colorAt(row, col);
    for (; col < colEnd; col += 2) {
        const uint16_t(*pix)[4] = image.image + static_cast<long>(row) * image.width + col;
        const int tr = row - tile.top, tc = col - tile.left;
        buffers.rgb[0][tr][tc][1] = static_cast<uint16_t>(greenOnLine(pix, 1, colour));
        buffers.rgb[1][tr][tc][1] = static_cast<uint16_t>(greenOnLine(pix, image.width, colour));
    }
}

// Red and blue of each direction from the colour differences to green, then
// the row's CIELab values.
void interpolateRedBlue(const Tile& tile, const TileBuffers& buffers, int row) {
    const MosaicImage& image = *run.image;
    const long w = image.width;
    const int colEnd = tile.colEnd(1);
    for (int d = 0; d < 2; ++d)
        for (int col = tile.left + 1; col < colEnd; ++col) {
            const uint16_t(*pix)[4] = image.image + row * w + col;
            uint16_t(*rix)[3] = &buffers.rgb[d][row - tile.top][col - tile.left];
            const int own = image.colorAt(row, col);
            if (own == 1) {
                const int vertical = image.colorAt(row + 1, col);
                const int horizontal = 2 - vertical;
                int value =
                    pix[0][1] +
                    ((pix[-1][horizontal] + pix[1][horizontal] - rix[-1][1] - rix[1][1] + 1) >> 1);
                if (!inRange(value))
                    value = (pix[-1][horizontal] + pix[1][horizontal] + 1) >> 1;
                rix[0][horizontal] = static_cast<uint16_t>(value);
                value =
                    pix[0][1] +
                    ((pix[-w][vertical] + pix[w][vertical] - rix[-kTile][1] - rix[kTile][1] + 1) >>
                     1);
                if (!inRange(value))
                    value = (pix[-w][vertical] + pix[w][vertical] + 1) >> 1;
                rix[0][vertical] = static_cast<uint16_t>(value);
            } else {
                const int other = 2 - own;
                const int diagonal =
                    pix[-w - 1][other] + pix[-w + 1][other] + pix[w - 1][other] + pix[w + 1][other];
                const int greens =
                    rix[-kTile - 1][1] + rix[-kTile + 1][1] + rix[kTile - 1][1] + rix[kTile + 1][1];
                int value = rix[0][1] + ((diagonal - greens + 2) >> 2);
                if (!inRange(value))
                    value = (diagonal + 2) >> 2;
                rix[0][other] = static_cast<uint16_t>(value);
            }
            rix[0][own] = pix[0][own];
        }
    const int first = 1, count = colEnd - tile.left - first;
    for (int d = 0; d < 2 && count > 0; ++d)
        run.cielab->rowToLab(&buffers.rgb[d][row - tile.top][first], count,
                             &buffers.lab(d, row - tile.top)[first]);
}

// Counts, per direction, the neighbours whose CIELab distance stays within
// the smaller of the two directions' own spreads.
void buildHomogeneity(const Tile& tile, const TileBuffers& buffers, int row) {
    const int tr = row - tile.top;
    std::memset(buffers.homo(0, tr), 0, kTile);
    std::memset(buffers.homo(1, tr), 0, kTile);
    const int colEnd = tile.colEnd(2);
    for (int col = tile.left + 2; col < colEnd; ++col) {
        const int tc = col - tile.left;
        // a and b differences reach 2 x 32767: their squares need 64 bits.
        unsigned lightness[2][4];
        int64_t chroma[2][4];
        for (int d = 0; d < 2; ++d) {
            const int16_t* centre = buffers.lab(d, tr)[tc];
            // left, right, above, below
            const int16_t* neighbours[4] = {buffers.lab(d, tr)[tc - 1], buffers.lab(d, tr)[tc + 1],
                                            buffers.lab(d, tr - 1)[tc], buffers.lab(d, tr + 1)[tc]};
            for (int i = 0; i < 4; ++i) {
                const int16_t* other = neighbours[i];
                lightness[d][i] = static_cast<unsigned>(std::abs(centre[0] - other[0]));
                const int64_t da = centre[1] - other[1], db = centre[2] - other[2];
                chroma[d][i] = da * da + db * db;
            }
        }
        const unsigned lightnessLimit = std::min(std::max(lightness[0][0], lightness[0][1]),
                                                 std::max(lightness[1][2], lightness[1][3]));
        const int64_t chromaLimit =
            std::min(std::max(chroma[0][0], chroma[0][1]), std::max(chroma[1][2], chroma[1][3]));
        for (int d = 0; d < 2; ++d) {
            uint8_t count = 0;
            for (int i = 0; i < 4; ++i)
                count += lightness[d][i] <= lightnessLimit && chroma[d][i] <= chromaLimit;
            buffers.homo(d, tr)[tc] = count;
        }
    }
}

void combineDirections(const Tile& tile, const TileBuffers& buffers, int row) {
    MosaicImage& image = *run.image;
    const int tr = row - tile.top;
    const int colEnd = tile.outputColEnd();
    for (int col = tile.left + 3; col < colEnd; ++col) {
        const int tc = col - tile.left;
        int score[2] = {0, 0};
        for (int d = 0; d < 2; ++d)
            for (int i = tr - 1; i <= tr + 1; ++i)
                for (int j = tc - 1; j <= tc + 1; ++j)
                    score[d] += buffers.homo(d, i)[j];
        uint16_t* out = image.image[static_cast<long>(row) * image.width + col];
        const int own = image.colorAt(row, col);
        for (int c = 0; c < 3; ++c) {
            if (c == own)
                continue;
            if (score[0] != score[1])
                out[c] = buffers.rgb[score[1] > score[0]][tr][tc][c];
            else
                out[c] =
                    static_cast<uint16_t>((buffers.rgb[0][tr][tc][c] + buffers.rgb[1][tr][tc][c] + 1) >> 1);
        }
    }
}

// Each stage of a row reads the rows around it of the stage before, which
// are complete by then.
void interpolateTile(const Tile& tile, const TileBuffers& buffers) {
    const int top = tile.top;
    for (int row = top; row < tile.rowEnd(0) + 3; ++row) {
        if (row < tile.rowEnd(0))
            interpolateGreen(tile, buffers, row);
        if (row - 1 >= top + 1 && row - 1 < tile.rowEnd(1))
            interpolateRedBlue(tile, buffers, row - 1);
        if (row - 2 >= top + 2 && row - 2 < tile.rowEnd(2))
            buildHomogeneity(tile, buffers, row - 2);
        if (row - 3 >= top + 3 && row - 3 < tile.outputRowEnd())
            combineDirections(tile, buffers, row - 3);
    }
}

void* ahd_mod_interpolate_core(void* workerIndex) {
    // The border and the tiles write different pixels and read only sensor
    // values, so each worker fills its share of the border first.
    borderInterpolateRows(*run.image, kBorder, *static_cast<int*>(workerIndex), mt.nThreads);
    // Zeroed: the rows of a pattern other than Bayer read cells that no
    // stage of the tile has written, which then read the same every time. A
    // worker without a buffer leaves its tiles to the others.
    std::unique_ptr<char[]> buffer1(new (std::nothrow) char[kBuffer1Bytes]());
    if (!buffer1)
        return nullptr;
    const TileBuffers buffers(buffer1.get());
    int top = 0, left = 0;
    while (run.tiles->next(top, left))
        interpolateTile(Tile{top, left}, buffers);
    return nullptr;
}

} // namespace

void ahd_mod_interpolate_mt(MosaicImage& image) {
    progressDisplayed_ahd = 0;
    const CielabConverter cielab(image.rgbCam);
    const TileMark marks[] = {{image.height / 2, 75}};
    TileQueue tiles({kTileStart, kTileStart, kTileStep, image.height - 6, image.width - 6}, marks,
                    progressDisplayed_ahd);
    run.image = &image;
    run.cielab = &cielab;
    run.tiles = &tiles;
    mt.worker = ahd_mod_interpolate_core;
    runThreads(tilesIndependent(image) ? 1 : 0);
    run = {};
}

} // namespace zentavo::converter
