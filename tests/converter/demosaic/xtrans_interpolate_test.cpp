/*
 * Checks the X-Trans interpolation with one and three passes on mosaics of known pictures, and the
 * way an image is cut into tiles and dealt out to workers. XtransMosaic builds the input and keeps
 * the truth; the tests interpolate it in place and compare it with that truth or with another
 * mosaic. The tile count N_tiles and the thread count in mt are shared state: countTiles has to
 * run, and mt.nThreads has to be set, before getTile is asked for tiles.
 */
#include "converter/common/progress.h"
#include "converter/common/thread_engine.h"
#include "converter/demosaic/demosaic.h"
#include "converter/demosaic/xtrans_tiles.h"
#include "demosaic_test_pictures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>

namespace zentavo::converter {
namespace {

using test::Picture;
using test::Rgb;

// The X-Trans pattern of the cameras, shifted by (rowShift, colShift).
constexpr char kXtrans[6][6] = {{1, 1, 0, 1, 1, 2}, {1, 1, 2, 1, 1, 0}, {2, 0, 1, 0, 2, 1},
                                {1, 1, 2, 1, 1, 0}, {1, 1, 0, 1, 1, 2}, {0, 2, 1, 2, 0, 1}};

// Owns the pixel buffer that image.image merely points to, so a copy of image must not be used
// after the mosaic is gone.
class XtransMosaic {
  public:
    // The buffer starts zeroed and only the sensor colour of each pixel is copied in; the other
    // channels are left for the interpolation to fill.
    XtransMosaic(int width, int height, int rowShift, int colShift, const Picture& picture)
        : pixels_(std::make_unique<uint16_t[][4]>(static_cast<size_t>(width) * height)),
          truth_(static_cast<size_t>(width) * height) {
        image.image = pixels_.get();
        image.width = width;
        image.height = height;
        // 9 is LibRaw's mark for an X-Trans sensor. It and the pattern must be in place before
        // colorAt is asked for colours below.
        image.filters = 9;
        // The modulo wraps the shifted pattern: with shifts 1 and 2, cell (0,0) takes
        // kXtrans[1][2] = 2 and cell (5,5) takes kXtrans[0][1] = 1.
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c)
                image.xtrans[r][c] = kXtrans[(r + rowShift) % 6][(c + colShift) % 6];
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) {
                truth_[index(row, col)] = picture(row, col);
                const int colour = image.colorAt(row, col);
                pixels_[index(row, col)][colour] = truth_[index(row, col)][colour];
            }
    }

    MosaicImage image;

    // Both mosaics must have the same size, as only this one's pixel count sets the length
    // compared. The fourth channel counts too.
    bool sameAs(const XtransMosaic& other) const {
        return std::memcmp(pixels_.get(), other.pixels_.get(),
                           sizeof(uint16_t[4]) * truth_.size()) == 0;
    }

    // Gives 0 when the margin leaves no pixels, so the margin has to be less than half of the
    // shorter side.
    int largestError(int margin) const {
        int largest = 0;
        for (int row = margin; row < image.height - margin; ++row)
            for (int col = margin; col < image.width - margin; ++col)
                for (int c = 0; c < 3; ++c)
                    largest = std::max(largest, std::abs(pixels_[index(row, col)][c] -
                                                         truth_[index(row, col)][c]));
        return largest;
    }

  private:
    size_t index(int row, int col) const { return static_cast<size_t>(row) * image.width + col; }

    std::unique_ptr<uint16_t[][4]> pixels_;
    std::vector<Rgb> truth_;
};

// The parameter is the number of passes handed to xtrans_interpolate_mt.
class XtransPasses : public ::testing::TestWithParam<int> {};

TEST_P(XtransPasses, SixteenThreadsGiveTheSameImageAsOne) {
    XtransMosaic single(520, 500, 0, 0, test::texture);
    XtransMosaic sixteen(520, 500, 0, 0, test::texture);
    test::withProcessors(1, [&] { xtrans_interpolate_mt(single.image, GetParam()); });
    test::withProcessors(16, [&] { xtrans_interpolate_mt(sixteen.image, GetParam()); });
    // Lefts 3, 243, 483 and tops 3, 243 make six tiles, so sixteen threads are more than there are
    // tiles.
    EXPECT_EQ(N_tiles, 6);
    EXPECT_TRUE(single.sameAs(sixteen));
    EXPECT_GT(single.largestError(10), 0);
}

// LibRaw's own one-pass interpolation leaves some directions of the 2x2
// greens without red and blue; a flat field shows it at once. The outermost
// ring is left out: a corner pixel of a 2x2 green block has no red or blue
// neighbour for the border fill.
TEST_P(XtransPasses, FlatGreyStaysExactAtEveryPatternOffset) {
    // One number covers the 36 shifts of the 6x6 pattern: offset 8 means one row and two columns.
    for (int offset = 0; offset < 36; ++offset) {
        XtransMosaic mosaic(300, 280, offset / 6, offset % 6, test::flatGrey);
        test::withProcessors(4, [&] { xtrans_interpolate_mt(mosaic.image, GetParam()); });
        EXPECT_EQ(mosaic.largestError(1), 0) << "offset " << offset / 6 << "," << offset % 6;
    }
}

TEST_P(XtransPasses, SmoothGradientIsReproducedAtEveryPatternOffset) {
    for (int offset = 0; offset < 36; ++offset) {
        XtransMosaic mosaic(300, 280, offset / 6, offset % 6, test::colourGradient);
        test::withProcessors(4, [&] { xtrans_interpolate_mt(mosaic.image, GetParam()); });
        EXPECT_LE(mosaic.largestError(10), test::kGradientTolerance)
            << "offset " << offset / 6 << "," << offset % 6;
    }
}

INSTANTIATE_TEST_SUITE_P(OneAndThree, XtransPasses, ::testing::Values(1, 3),
                         [](const auto& info) { return "passes" + std::to_string(info.param); });

TEST(XtransInterpolation, ImagesBelowTwentyThreePixelsGetOnlyTheBorderFill) {
    for (const auto& size : {std::pair{22, 300}, std::pair{300, 22}, std::pair{5, 5}}) {
        XtransMosaic interpolated(size.first, size.second, 0, 0, test::texture);
        XtransMosaic bordered(size.first, size.second, 0, 0, test::texture);
        xtrans_interpolate_mt(interpolated.image, 3);
        // The count left by the run above proves that no tile was processed, not just that the
        // pixels agree.
        EXPECT_EQ(N_tiles, 0);
        border_interpolate(bordered.image, 8);
        EXPECT_TRUE(interpolated.sameAs(bordered)) << size.first << "x" << size.second;
    }
    // The smallest size with a tile: its first corner, 3, lies below 23 - 19 = 4, whereas at 22
    // the limit is 3 itself.
    countTiles(23, 23);
    EXPECT_EQ(N_tiles, 1);
}

TEST(XtransTiles, EveryTileGoesToExactlyOneWorkerInRowMajorTurns) {
    countTiles(980, 520); // lefts 3, 243, 483, 723 (< 961); tops 3, 243, 483 (< 501)
    ASSERT_EQ(N_tiles, 12);
    const int workers = 5;
    mt.nThreads = workers;
    // A set, so a tile given out twice counts once; twelve entries at the end mean that none was
    // left out.
    std::set<std::pair<int, int>> corners;
    for (int worker = 0; worker < workers; ++worker) {
        int counter = 0, top = 0, left = 0;
        // Worker 1 must get tiles 1, 6 and 11. Tile 6 is row 1, column 2 of the four-column grid,
        // hence top 243 and left 483.
        for (int expected = worker; getTile(worker, counter, top, left); expected += workers) {
            EXPECT_EQ(top, 3 + 240 * (expected / 4));
            EXPECT_EQ(left, 3 + 240 * (expected % 4));
            corners.insert({top, left});
        }
    }
    // Put back so that later tests don't inherit five threads.
    mt.nThreads = 1;
    EXPECT_EQ(corners.size(), 12u);
}

int marks75 = 0;
void countMark(int percent, int) {
    marks75 += percent == 75;
}

TEST(XtransProgress, EachRunShowsItsSeventyFiveMarkOnce) {
    setProgressHook(countMark);
    for (int runNumber = 0; runNumber < 2; ++runNumber) {
        marks75 = 0;
        // Large enough for fifteen tiles, five across and three down, shared by two workers.
        XtransMosaic mosaic(1000, 520, 0, 0, test::flatGrey);
        test::withProcessors(2, [&] { xtrans_interpolate_mt(mosaic.image, 1); });
        EXPECT_EQ(marks75, 1) << "run " << runNumber;
    }
    setProgressHook(nullptr);
}

} // namespace
} // namespace zentavo::converter
