// Interpolation of X-Trans mosaics after Frank Markesteijn: green is estimated
// along four directions (horizontal, vertical, both diagonals) from the
// hexagon of greens around each red or blue pixel and kept within that
// hexagon's range; red and blue follow from colour differences in each
// direction; the three-pass form refines a second set of four directions.
// Per pixel, the directions whose CIELab image is smoothest are averaged.
#include "cielab.h"
#include "converter/common/conversion_stop.h"
#include "converter/common/progress.h"
#include "converter/common/thread_engine.h"
#include "demosaic.h"
#include "xtrans_tiles.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace zentavo::converter {

namespace {

constexpr int kTile = kXtransTile;
constexpr int kBorder = 8;
constexpr int kPatternSize = 6;

struct XtransRun {
    MosaicImage* image = nullptr;
    const CielabConverter* cielab = nullptr;
    int tilesAcross = 0;
};
XtransRun run;

// One displacement, as an index step in the image and in a tile buffer.
struct Offset {
    long image = 0;
    int tile = 0;
    Offset operator-() const { return {-image, -tile}; }
};
Offset operator*(int factor, Offset offset) {
    return {factor * offset.image, factor * offset.tile};
}

enum class Kind { NonGreen, SolitaryGreen, BlockGreen };

// Directions of the four interpolations, in this order in the buffers.
constexpr int kDirectionRow[4] = {0, 1, 1, 1};
constexpr int kDirectionCol[4] = {1, 0, 1, -1};

int directionOf(int dr, int dc) {
    if (dr == 0)
        return 0;
    if (dc == 0)
        return 1;
    return dr == dc ? 2 : 3;
}

// The neighbourhood of one position of the 6x6 pattern.
struct PixelClass {
    Kind kind = Kind::BlockGreen;
    int colour = 1;
    // Solitary green: colour of the pixels 1 and 2 away, along rows and columns.
    int axisColour[2][3] = {};
    // Red or blue pixel: `toward` points at its red or blue orthogonal
    // neighbour, `across` is perpendicular to it, `diagonal` are
    // toward +/- across; the *Direction fields name their buffers.
    Offset toward, across, diagonal[2];
    int towardDirection = 0, acrossDirection = 0, diagonalDirection[2] = {0, 0};
    bool partnerHorizontal = false;
    // Green of a 2x2 block: per direction the two pixels (at distances 1 and
    // 2 on opposite sides, or 1 and 1) whose red and blue it takes.
    bool pairValid[4] = {};
    bool pairSymmetric[4] = {};
    Offset pairNear[4], pairFar[4];
};

class PatternTables {
  public:
    explicit PatternTables(const MosaicImage& image) : image_(image) {
        for (int row = 0; row < kPatternSize; ++row)
            for (int col = 0; col < kPatternSize; ++col)
                classes_[row][col] = classify(row + kPatternSize, col + kPatternSize);
    }

    const PixelClass& at(int row, int col) const {
        return classes_[row % kPatternSize][col % kPatternSize];
    }

  private:
    bool green(int row, int col) const { return image_.colorAt(row, col) == 1; }

    bool solitary(int row, int col) const {
        return green(row, col) && !green(row - 1, col) && !green(row + 1, col) &&
               !green(row, col - 1) && !green(row, col + 1);
    }

    // Pixels whose red and blue are known before the 2x2 greens are filled.
    bool coloured(int row, int col) const { return !green(row, col) || solitary(row, col); }

    Offset offset(int dr, int dc) const {
        return {static_cast<long>(dr) * image_.width + dc, dr * kTile + dc};
    }

    PixelClass classify(int row, int col) const {
        PixelClass pixel;
        pixel.colour = image_.colorAt(row, col);
        if (!green(row, col)) {
            pixel.kind = Kind::NonGreen;
            int pr = 1, pc = 0; // a pattern without a partner keeps some geometry
            static constexpr int kOrthogonal[4][2] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
            for (const auto& step : kOrthogonal)
                if (!green(row + step[0], col + step[1])) {
                    pr = step[0];
                    pc = step[1];
                    break;
                }
            const int qr = pc, qc = -pr;
            pixel.toward = offset(pr, pc);
            pixel.across = offset(qr, qc);
            pixel.diagonal[0] = offset(pr + qr, pc + qc);
            pixel.diagonal[1] = offset(pr - qr, pc - qc);
            pixel.towardDirection = directionOf(pr, pc);
            pixel.acrossDirection = directionOf(qr, qc);
            pixel.diagonalDirection[0] = directionOf(pr + qr, pc + qc);
            pixel.diagonalDirection[1] = directionOf(pr - qr, pc - qc);
            pixel.partnerHorizontal = pr == 0;
            return pixel;
        }
        if (solitary(row, col)) {
            pixel.kind = Kind::SolitaryGreen;
            for (int distance = 1; distance <= 2; ++distance) {
                pixel.axisColour[0][distance] = image_.colorAt(row, col + distance);
                pixel.axisColour[1][distance] = image_.colorAt(row + distance, col);
            }
            return pixel;
        }
        pixel.kind = Kind::BlockGreen;
        for (int d = 0; d < 4; ++d) {
            const int er = kDirectionRow[d], ec = kDirectionCol[d];
            auto known = [&](int k) { return coloured(row + k * er, col + k * ec); };
            int nearStep = 0, farStep = 0;
            if (known(1) && known(-1))
                nearStep = 1, farStep = -1;
            else if (known(1) && known(-2))
                nearStep = 1, farStep = -2;
            else if (known(-1) && known(2))
                nearStep = -1, farStep = 2;
            if (nearStep == 0)
                continue;
            pixel.pairValid[d] = true;
            pixel.pairSymmetric[d] = farStep == -nearStep;
            pixel.pairNear[d] = offset(nearStep * er, nearStep * ec);
            pixel.pairFar[d] = offset(farStep * er, farStep * ec);
        }
        return pixel;
    }

    const MosaicImage& image_;
    PixelClass classes_[kPatternSize][kPatternSize];
};

// Smallest and largest green of the hexagon around a red or blue pixel.
void hexagonGreenRange(const uint16_t (*pix)[4], const PixelClass& pixel, int& low, int& high) {
    const Offset hexagon[6] = {pixel.across,  -pixel.across,     2 * pixel.toward,
                               -pixel.toward, pixel.diagonal[0], pixel.diagonal[1]};
    low = 65535;
    high = 0;
    for (const Offset& step : hexagon) {
        const int green = pix[step.image][1];
        low = std::min(low, green);
        high = std::max(high, green);
    }
}

int clip16(int value) {
    return std::clamp(value, 0, 65535);
}
int limit(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

size_t bufferBytes(int directions) {
    return static_cast<size_t>(kTile) * kTile * (directions * 11 + 6);
}

// One worker's buffer and the processing of one tile in it. The directions'
// colours fill most of the buffer; CIELab values, derivatives and
// homogeneity only ever live for a few rows, in rings at the start of their
// parts of it.
class TileInterpolator {
  public:
    TileInterpolator(MosaicImage& image, char* buffer, int directions)
        : image_(image), tables_(image), directions_(directions) {
        const size_t plane = static_cast<size_t>(kTile) * kTile;
        rgb_ = reinterpret_cast<TileRgb*>(buffer);
        lab_ = reinterpret_cast<LabRow*>(buffer + plane * directions * 6);
        drv_ = reinterpret_cast<float(*)[kTile]>(buffer + plane * (directions * 6 + 6));
        homo_ = reinterpret_cast<uint8_t(*)[kTile]>(buffer + plane * (directions * 10 + 6));
    }

    void process(int top, int left) {
        top_ = top;
        left_ = left;
        rowEnd_ = std::min(top + kTile, image_.height - 3);
        colEnd_ = std::min(left + kTile, image_.width - 3);
        // Rows and columns this tile writes: the tiles' shares abut, and the
        // last ones reach into the border that the border fill redoes.
        writeTop_ = top + std::min(top, kBorder);
        writeLeft_ = left + std::min(left, kBorder);
        writeBottom_ = image_.height - top < kTile + 4 ? image_.height - 6 : top + kTile - kBorder;
        writeRight_ = image_.width - left < kTile + 4 ? image_.width - 6 : left + kTile - kBorder;

        const int passes = directions_ == 8 ? 3 : 1;
        for (int pass = 0; pass < passes; ++pass)
            interpolatePass(pass);
        chooseDirections();
    }

  private:
    using TileRgb = uint16_t[kTile][kTile][3];
    // L, a and b of a row, each on its own so that the derivatives vectorise.
    using LabRow = int16_t[3][kTile];

    // Rows kept of the rings: CIELab and derivatives are read one row
    // either side, homogeneity two.
    static constexpr int kLabRows = 4;
    static constexpr int kDrvRows = 4;
    static constexpr int kHomoRows = 8;

    const uint16_t (*pixel(int row, int col) const)[4] {
        return image_.image + static_cast<long>(row) * image_.width + col;
    }
    uint16_t (*cell(int direction, int row, int col))[3] {
        return &rgb_[direction][row - top_][col - left_];
    }
    // Ring rows, by row of the tile.
    LabRow& labRow(int direction, int r) {
        return lab_[direction * kLabRows + (r & (kLabRows - 1))];
    }
    float* drvRow(int direction, int r) {
        return drv_[direction * kDrvRows + (r & (kDrvRows - 1))];
    }
    uint8_t* homoRow(int direction, int r) {
        return homo_[direction * kHomoRows + (r & (kHomoRows - 1))];
    }

    // Runs `body(col, pixelClass)` for the pixels of `row` in [colFirst,
    // colEnd) whose class `wanted` accepts, one column of the pattern at a
    // time, so that the class stays the same along the inner loop.
    template <class Wanted, class Body>
    void forEachInRow(int row, int colFirst, int colEnd, Wanted wanted, Body body) const {
        for (int start = colFirst; start < colFirst + kPatternSize && start < colEnd; ++start) {
            const PixelClass& pc = tables_.at(row, start);
            if (wanted(pc))
                for (int col = start; col < colEnd; col += kPatternSize)
                    body(col, pc);
        }
    }
    static bool nonGreen(const PixelClass& pc) { return pc.kind == Kind::NonGreen; }
    static bool solitaryGreen(const PixelClass& pc) { return pc.kind == Kind::SolitaryGreen; }
    static bool blockGreen(const PixelClass& pc) { return pc.kind == Kind::BlockGreen; }

    // Inside its own share a tile reads the ranges prepared for the whole
    // image; elsewhere it derives them again, because a neighbouring tile may
    // already have written its final green there.
    void greenRange(int row, int col, const PixelClass& pixelClass, int& low, int& high) const {
        const uint16_t(*pix)[4] = pixel(row, col);
        if (row >= writeTop_ && row < writeBottom_ && col >= writeLeft_ && col < writeRight_) {
            low = pix[0][1];
            high = pix[0][3];
        } else {
            hexagonGreenRange(pix, pixelClass, low, high);
        }
    }

    // A pass runs its stages as a wavefront down the tile: each stage works
    // a few rows behind the stages it reads, while those rows are still in
    // the cache, and never as far down as rows that a later stage has
    // already changed, so every stage sees what it would see after the
    // whole of the stage before. The first pass starts from the sensor
    // values, the second from a copy of the first's directions, the third
    // refines the second's in place.
    void interpolatePass(int pass) {
        const int first = pass == 0 ? 0 : 4;
        const bool lead = pass < 2;
        const bool refine = pass > 0;
        const int refineLag = lead && refine ? 2 : 0;
        const int solitaryLag = refineLag + 3;
        // red and blue take the solitary greens' colours of the next row
        const int crosswiseLag = solitaryLag + 1;
        const int blockLag = crosswiseLag + 2;
        for (int row = top_; row < rowEnd_ + blockLag; ++row) {
            if (lead && row < rowEnd_) {
                if (pass == 0)
                    startRow(row);
                else
                    for (int d = 0; d < 4; ++d)
                        std::memcpy(rgb_[4 + d][row - top_], rgb_[d][row - top_],
                                    sizeof rgb_[d][0]);
            }
            const int refined = row - refineLag;
            if (refine && refined >= top_ + 2 && refined < rowEnd_ - 2)
                refineGreen(first, refined);
            const int solitary = row - solitaryLag;
            if (solitary >= top_ + 2 && solitary < rowEnd_ - 2)
                interpolateSolitaryGreens(first, solitary);
            const int crosswise = row - crosswiseLag;
            if (crosswise >= top_ + 3 && crosswise < rowEnd_ - 3)
                interpolateRedBlueCrosswise(first, crosswise);
            const int block = row - blockLag;
            if (block >= top_ + 2 && block < rowEnd_ - 2)
                interpolateBlockGreens(first, block);
        }
    }

    // The first four directions start with the sensor values only (whatever
    // a neighbouring tile writes meanwhile into the image is never read) and
    // green at red and blue pixels from each direction's neighbours.
    void startRow(int row) {
        const int r = row - top_;
        for (int col = left_; col < colEnd_; ++col) {
            uint16_t* rix = *cell(0, row, col);
            rix[0] = rix[1] = rix[2] = 0;
            const int own = tables_.at(row, col).colour;
            rix[own] = pixel(row, col)[0][own];
        }
        for (int d = 1; d < 4; ++d)
            std::memcpy(rgb_[d][r], rgb_[0][r], sizeof rgb_[0][r]);
        forEachInRow(row, left_, colEnd_, nonGreen, [&](int col, const PixelClass& pc) {
            const int own = pc.colour;
            const uint16_t(*pix)[4] = pixel(row, col);
            auto green = [&](Offset step) { return static_cast<int>(pix[step.image][1]); };
            auto same = [&](Offset step) { return static_cast<int>(pix[step.image][own]); };
            int estimate[4];
            estimate[pc.acrossDirection] = 174 * (green(pc.across) + green(-pc.across)) -
                                           46 * (green(2 * pc.across) + green(-2 * pc.across));
            estimate[pc.towardDirection] = 223 * green(-pc.toward) + 33 * green(2 * pc.toward) +
                                           92 * (same({}) - same(-2 * pc.toward));
            for (int i = 0; i < 2; ++i) {
                const Offset e = pc.diagonal[i];
                estimate[pc.diagonalDirection[i]] =
                    164 * green(e) + 92 * green(-2 * e) +
                    33 * (2 * same({}) - same(3 * e) - same(-3 * e));
            }
            int low, high;
            greenRange(row, col, pc, low, high);
            for (int d = 0; d < 4; ++d)
                (*cell(d, row, col))[1] = static_cast<uint16_t>(limit(estimate[d] >> 8, low, high));
        });
    }

    // Later passes estimate green again from the closer neighbours' colour
    // differences, now that those are known in each direction.
    void refineGreen(int first, int row) {
        forEachInRow(row, left_ + 2, colEnd_ - 2, nonGreen, [&](int col, const PixelClass& pc) {
            const int own = pc.colour;
            int low, high;
            greenRange(row, col, pc, low, high);
            const Offset nearSteps[3] = {-pc.toward, pc.diagonal[0], pc.diagonal[1]};
            const int directions[3] = {pc.towardDirection, pc.diagonalDirection[0],
                                       pc.diagonalDirection[1]};
            for (int i = 0; i < 3; ++i) {
                uint16_t(*rix)[3] = cell(first + directions[i], row, col);
                const int n = nearSteps[i].tile, f = -2 * nearSteps[i].tile;
                const int value =
                    rix[f][1] + 2 * rix[n][1] - rix[f][own] - 2 * rix[n][own] + 3 * rix[0][own];
                rix[0][1] = static_cast<uint16_t>(limit(value / 3, low, high));
            }
        });
    }

    // A green with red and blue on all four sides: along each axis the two
    // colours come from distance 1 and 2. The diagonal directions take the
    // axis whose colour differences agree best.
    void interpolateSolitaryGreens(int first, int row) {
        forEachInRow(
            row, left_ + 2, colEnd_ - 2, solitaryGreen, [&](int col, const PixelClass& pc) {
                for (int d = 0; d < 4; ++d) {
                    uint16_t(*rix)[3] = cell(first + d, row, col);
                    int value[2][3] = {}; // per axis, the estimates of colours 0 and 2
                    long difference[2] = {0, 0};
                    for (int axis = 0; axis < 2; ++axis) {
                        const int unit = axis == 0 ? 1 : kTile;
                        for (int distance = 1; distance <= 2; ++distance) {
                            const int step = distance * unit;
                            const int colour = pc.axisColour[axis][distance];
                            const int g = 2 * rix[0][1] - rix[step][1] - rix[-step][1];
                            value[axis][colour] = g + rix[step][colour] + rix[-step][colour];
                            const long slope = rix[step][1] - rix[-step][1] - rix[step][colour] +
                                               rix[-step][colour];
                            difference[axis] += slope * slope + static_cast<long>(g) * g;
                        }
                    }
                    int axis = d == 0 ? 0 : 1;
                    if (d >= 2)
                        axis = difference[0] < difference[1] ? 0 : 1;
                    rix[0][0] = static_cast<uint16_t>(clip16(value[axis][0] / 2));
                    rix[0][2] = static_cast<uint16_t>(clip16(value[axis][2] / 2));
                }
            });
    }

    // Blue at red pixels and red at blue ones, through the red or blue pair
    // neighbour's axis, or across it from three pixels away where green is
    // smoother that way.
    void interpolateRedBlueCrosswise(int first, int row) {
        forEachInRow(row, left_ + 3, colEnd_ - 3, nonGreen, [&](int col, const PixelClass& pc) {
            const int missing = 2 - pc.colour;
            const int along = pc.toward.tile;
            const int across = 3 * pc.across.tile;
            const int alongDirection = pc.partnerHorizontal ? 0 : 1;
            for (int d = 0; d < 4; ++d) {
                uint16_t(*rix)[3] = cell(first + d, row, col);
                int step = along;
                if (d < 2 && d != alongDirection) {
                    const int g = rix[0][1];
                    const int alongChange =
                        std::abs(g - rix[along][1]) + std::abs(g - rix[-along][1]);
                    const int acrossChange =
                        std::abs(g - rix[across][1]) + std::abs(g - rix[-across][1]);
                    if (alongChange >= 2 * acrossChange)
                        step = across;
                }
                const int value = rix[step][missing] + rix[-step][missing] + 2 * rix[0][1] -
                                  rix[step][1] - rix[-step][1];
                rix[0][missing] = static_cast<uint16_t>(clip16(value / 2));
            }
        });
    }

    void interpolateBlockGreens(int first, int row) {
        forEachInRow(row, left_ + 2, colEnd_ - 2, blockGreen, [&](int col, const PixelClass& pc) {
            for (int d = 0; d < 4; ++d) {
                if (!pc.pairValid[d])
                    continue;
                uint16_t(*rix)[3] = cell(first + d, row, col);
                const int n = pc.pairNear[d].tile, f = pc.pairFar[d].tile;
                for (int c = 0; c <= 2; c += 2) {
                    int value;
                    if (pc.pairSymmetric[d]) {
                        const int g = 2 * rix[0][1] - rix[n][1] - rix[f][1];
                        value = (g + rix[n][c] + rix[f][c]) / 2;
                    } else {
                        const int g = 3 * rix[0][1] - 2 * rix[n][1] - rix[f][1];
                        value = (g + 2 * rix[n][c] + rix[f][c]) / 3;
                    }
                    rix[0][c] = static_cast<uint16_t>(clip16(value));
                }
            }
        });
    }

    // Per pixel, the directions whose CIELab image is smoothest around it
    // are averaged. Also a wavefront: CIELab of a row, the derivatives of
    // the row above it, the homogeneity of the row above that, and the
    // output two rows further up.
    void chooseDirections() {
        const int rows = rowEnd_ - top_;
        const int firstOut = writeTop_ - top_, endOut = writeBottom_ - top_;
        for (int r = 1; r < rows + 1; ++r) {
            if (r >= 2 && r < rows - 2)
                convertToLab(r);
            if (r - 1 >= 3 && r - 1 < rows - 3)
                measureSmoothness(r - 1);
            if (r - 2 >= 1 && r - 2 < rows - 1)
                buildHomogeneity(r - 2);
            if (r - 4 >= firstOut && r - 4 < endOut)
                combineDirections(r - 4);
        }
    }

    void convertToLab(int r) {
        const int cols = colEnd_ - left_;
        for (int d = 0; d < directions_; ++d) {
            LabRow& lab = labRow(d, r);
            run.cielab->rowToLab(&rgb_[d][r][2], cols - 4, &lab[0][2], &lab[1][2], &lab[2][2]);
        }
    }

    // Second derivative of each direction's CIELab image along that direction.
    void measureSmoothness(int r) {
        const int cols = colEnd_ - left_;
        for (int d = 0; d < directions_; ++d) {
            // the neighbours one step ahead and one behind along the direction
            const LabRow& mid = labRow(d, r);
            const LabRow* ahead = &mid;
            const LabRow* behind = &mid;
            static constexpr int kColumnStep[4] = {1, 0, 1, -1};
            const int dc = kColumnStep[d & 3];
            if ((d & 3) != 0) {
                ahead = &labRow(d, r + 1);
                behind = &labRow(d, r - 1);
            }
            const int16_t *lightness = mid[0], *a = mid[1], *b = mid[2];
            const int16_t *lightnessAhead = (*ahead)[0], *aAhead = (*ahead)[1],
                          *bAhead = (*ahead)[2];
            const int16_t *lightnessBehind = (*behind)[0], *aBehind = (*behind)[1],
                          *bBehind = (*behind)[2];
            float* drv = drvRow(d, r);
            for (int c = 3; c < cols - 3; ++c) {
                const int g = 2 * lightness[c] - lightnessAhead[c + dc] - lightnessBehind[c - dc];
                const float da = 2 * a[c] - aAhead[c + dc] - aBehind[c - dc] + g * 500 / 232;
                const float db = 2 * b[c] - bAhead[c + dc] - bBehind[c - dc] - g * 500 / 580;
                drv[c] = static_cast<float>(g) * g + da * da + db * db;
            }
        }
    }

    // Per direction, how many of the 3x3 neighbours are within eight times
    // the smoothest direction's derivative; none outside the rows and
    // columns that have derivatives all round. The comparisons run along the
    // row so that they vectorise.
    void buildHomogeneity(int r) {
        const int rows = rowEnd_ - top_, cols = colEnd_ - left_;
        for (int d = 0; d < directions_; ++d)
            std::memset(homoRow(d, r), 0, kTile);
        if (r < 4 || r >= rows - 4)
            return;
        float threshold[kTile];
        for (int c = 4; c < cols - 4; ++c)
            threshold[c] = drvRow(0, r)[c];
        for (int d = 1; d < directions_; ++d) {
            const float* drv = drvRow(d, r);
            for (int c = 4; c < cols - 4; ++c)
                threshold[c] = std::min(threshold[c], drv[c]);
        }
        for (int c = 4; c < cols - 4; ++c)
            threshold[c] *= 8;
        for (int d = 0; d < directions_; ++d) {
            uint8_t* count = homoRow(d, r);
            for (int v = -1; v <= 1; ++v)
                for (int h = -1; h <= 1; ++h) {
                    const float* neighbours = drvRow(d, r + v);
                    for (int c = 4; c < cols - 4; ++c)
                        count[c] += neighbours[c + h] <= threshold[c];
                }
        }
    }

    void combineDirections(int r) {
        const int firstCol = writeLeft_ - left_, endCol = writeRight_ - left_;
        const int row = top_ + r;
        // Homogeneity summed over 5x5: columns first, then along the row.
        uint16_t columnSums[8][kTile] = {};
        for (int d = 0; d < directions_; ++d)
            for (int v = -2; v <= 2; ++v) {
                const uint8_t* homo = homoRow(d, r + v);
                for (int c = firstCol - 2; c < endCol + 2; ++c)
                    columnSums[d][c] += homo[c];
            }
        for (int c = firstCol; c < endCol; ++c) {
            int score[8] = {};
            for (int d = 0; d < directions_; ++d)
                score[d] = columnSums[d][c - 2] + columnSums[d][c - 1] + columnSums[d][c] +
                           columnSums[d][c + 1] + columnSums[d][c + 2];
            // Of a direction and its refined twin only the better one counts.
            for (int d = 0; d < directions_ - 4; ++d) {
                const int own = score[d], twin = score[d + 4];
                score[d] = own < twin ? 0 : own;
                score[d + 4] = own > twin ? 0 : twin;
            }
            int best = *std::max_element(score, score + directions_);
            best -= best >> 3;
            // The mean of the chosen directions, without branches on the
            // choice: it differs from pixel to pixel.
            unsigned sum[3] = {0, 0, 0}, count = 0;
            for (int d = 0; d < directions_; ++d) {
                const unsigned chosen = score[d] >= best;
                for (int k = 0; k < 3; ++k)
                    sum[k] += chosen * rgb_[d][r][c][k];
                count += chosen;
            }
            const int col = left_ + c;
            uint16_t* out = image_.image[static_cast<long>(row) * image_.width + col];
            const int own = tables_.at(row, col).colour;
            for (int k = 0; k < 3; ++k)
                if (k != own)
                    out[k] = static_cast<uint16_t>(divideSmall(sum[k], count));
        }
    }

    // sum / count for count 1 to 8 and sum below 2^20, exactly, by a
    // multiplication: the error of the rounded-up reciprocal stays below
    // one part in 2^32 of the quotient.
    static unsigned divideSmall(unsigned sum, unsigned count) {
        static constexpr uint64_t kReciprocal[9] = {0,
                                                    1ull << 32,
                                                    (1ull << 32) / 2,
                                                    ((1ull << 32) + 2) / 3,
                                                    (1ull << 32) / 4,
                                                    ((1ull << 32) + 4) / 5,
                                                    ((1ull << 32) + 5) / 6,
                                                    ((1ull << 32) + 6) / 7,
                                                    (1ull << 32) / 8};
        return static_cast<unsigned>((sum * kReciprocal[count]) >> 32);
    }

    MosaicImage& image_;
    PatternTables tables_;
    int directions_;
    TileRgb* rgb_;
    LabRow* lab_;
    float (*drv_)[kTile];
    uint8_t (*homo_)[kTile];
    int top_ = 0, left_ = 0, rowEnd_ = 0, colEnd_ = 0;
    int writeTop_ = 0, writeLeft_ = 0, writeBottom_ = 0, writeRight_ = 0;
};

// Green range of every red and blue pixel, stored in its channels 1 and 3
// before any tile starts. The workers share the rows; they write only red
// and blue pixels and read only greens, which stay as they are.
void* prepareGreenRanges(void* workerIndex) {
    MosaicImage& image = *run.image;
    const PatternTables tables(image);
    for (int row = 2 + *static_cast<int*>(workerIndex); row < image.height - 2; row += mt.nThreads)
        for (int col = 2; col < image.width - 2; ++col) {
            if (image.colorAt(row, col) == 1)
                continue;
            uint16_t(*pix)[4] = image.image + static_cast<long>(row) * image.width + col;
            int low, high;
            hexagonGreenRange(pix, tables.at(row, col), low, high);
            pix[0][1] = static_cast<uint16_t>(low);
            pix[0][3] = static_cast<uint16_t>(high);
        }
    return nullptr;
}

void* xtrans_interpolate_core(void* workerIndex) {
    const int index = *static_cast<int*>(workerIndex);
    const int directions = nPasses == 3 ? 8 : 4;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[bufferBytes(directions)]);
    if (!buffer)
        return nullptr;
    TileInterpolator interpolator(*run.image, buffer.get(), directions);
    int counter = 0, top = 0, left = 0;
    // Workers own their tiles and never wait for each other: each leaves on
    // its own when the conversion is to stop.
    while (stopReason() == StopReason::None && getTile(index, counter, top, left)) {
        if (index == 0 && !progressDisplayed_xtrans && counter * mt.nThreads > N_tiles / 2) {
            progressDisplayed_xtrans = 1;
            setProgressBar(75, 1);
        }
        interpolator.process(top, left);
    }
    return nullptr;
}

// The border fill, shared by rows, once every tile is done: the tiles
// leave their last rows and columns to it.
void* fillBorder(void* workerIndex) {
    borderInterpolateRows(*run.image, kBorder, *static_cast<int*>(workerIndex), mt.nThreads);
    return nullptr;
}

} // namespace

void countTiles(int width, int height) {
    auto tilesAlong = [](int length) {
        const int end = length - 19;
        return end <= kXtransTileStart
                   ? 0
                   : (end - kXtransTileStart + kXtransTileStep - 1) / kXtransTileStep;
    };
    const int down = tilesAlong(height), across = tilesAlong(width);
    run.tilesAcross = across;
    N_tiles = down * across;
    progressDisplayed_xtrans = 0;
}

bool getTile(int workerIndex, int& tileCounter, int& top, int& left) {
    const int number = tileCounter * mt.nThreads + workerIndex;
    if (number >= N_tiles || run.tilesAcross == 0)
        return false;
    top = kXtransTileStart + kXtransTileStep * (number / run.tilesAcross);
    left = kXtransTileStart + kXtransTileStep * (number % run.tilesAcross);
    ++tileCounter;
    return true;
}

void xtrans_interpolate_mt(MosaicImage& image, int passes) {
    nPasses = passes >= 3 ? 3 : 1;
    const CielabConverter cielab(image.rgbCam);
    countTiles(image.width, image.height);
    if (N_tiles > 0) {
        run.image = &image;
        run.cielab = &cielab;
        mt.worker = prepareGreenRanges;
        runThreads(1);
        mt.worker = xtrans_interpolate_core;
        runThreads(1);
        mt.worker = fillBorder;
        runThreads(1);
        run.image = nullptr;
        run.cielab = nullptr;
    } else {
        border_interpolate(image, kBorder);
    }
}

} // namespace zentavo::converter
