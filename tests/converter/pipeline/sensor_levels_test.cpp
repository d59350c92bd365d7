// The level pass against LibRaw's arithmetic on small images whose results
// are worked out by hand, and its fast and general paths against each other.
#include "converter/common/thread_engine.h"
#include "converter/pipeline/sensor_levels.h"

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace zentavo::converter {
namespace {

using Pixels = std::vector<uint16_t>;

uint16_t (*asImage(Pixels& pixels))[4] {
    return reinterpret_cast<uint16_t(*)[4]>(pixels.data());
}

struct LevelCase {
    const char* name;
    LevelPass pass;
    Pixels in; // rows of pixels, four samples each
    Pixels out;
    int dataMaximum;
    int height = 1;
};

const unsigned kBlock[4] = {100, 200, 300, 400}; // two rows of two

LevelPass blackOnly(unsigned r, unsigned g, unsigned b, unsigned g2) {
    LevelPass pass;
    pass.subtractBlack = true;
    pass.black.channel[0] = r;
    pass.black.channel[1] = g;
    pass.black.channel[2] = b;
    pass.black.channel[3] = g2;
    return pass;
}

LevelPass withScale(LevelPass pass, float r, float g, float b, float g2) {
    pass.scale = true;
    pass.multipliers[0] = r;
    pass.multipliers[1] = g;
    pass.multipliers[2] = b;
    pass.multipliers[3] = g2;
    return pass;
}

LevelPass withBlock(LevelPass pass, BlackLevels LevelPass::*levels) {
    (pass.*levels).block = kBlock;
    (pass.*levels).blockRows = 2;
    (pass.*levels).blockColumns = 2;
    return pass;
}

std::vector<LevelCase> levelCases() {
    return {
        // Black off, clipped at 0; the data maximum is taken before clipping.
        {"black",
         blackOnly(500, 510, 520, 0),
         {1000, 400, 520, 7, 600, 600, 600, 0},
         {500, 0, 0, 7, 100, 90, 80, 0},
         500},
        // All black: the maximum stays at 0, not at the negative values.
        {"all_black", blackOnly(500, 500, 500, 500), {10, 20, 30, 40}, {0, 0, 0, 0}, 0},
        // Multipliers truncate towards zero and clip at 65535.
        {"scale",
         withScale(blackOnly(100, 100, 100, 100), 1.5f, 2.0f, 0.999f, 40.0f),
         {101, 1100, 2101, 2100},
         {1, 2000, 1998, 65535},
         2001},
        // No black: the maximum is that of the samples as they stand.
        {"scale_only",
         withScale(LevelPass{}, 3.0f, 1.0f, 1.0f, 1.0f),
         {30000, 7, 8, 9},
         {65535, 7, 8, 9},
         30000},
        // A level block: column 0 loses 100 more, column 1 loses 200 more.
        {"block",
         withBlock(blackOnly(10, 10, 10, 10), &LevelPass::black),
         {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000},
         {890, 890, 890, 890, 790, 790, 790, 790},
         890},
        // Black left for the scaling comes off non-zero samples only, and a
        // sample it takes below 0 scales to 0.
        {"black_left_for_scaling",
         withBlock(withScale(LevelPass{}, 2.0f, 2.0f, 2.0f, 2.0f), &LevelPass::unscaledBlack),
         {0, 150, 1000, 50, 0, 250, 1000, 0},
         {0, 100, 1800, 0, 0, 100, 1600, 0},
         1000},
        // A product beyond int becomes INT_MIN in LibRaw's conversion, so 0.
        {"product_beyond_int",
         withScale(LevelPass{}, 1e6f, 40000.0f, 1.0f, 1.0f),
         {60000, 60000, 5, 5},
         {0, 0, 5, 5},
         60000},
    };
}

class LevelPassTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { overrideProcessorCountForTesting(GetParam()); }
    void TearDown() override { overrideProcessorCountForTesting(0); }
};

TEST_P(LevelPassTest, MatchesLibRawsArithmetic) {
    for (LevelCase& test : levelCases()) {
        Pixels pixels = test.in;
        const int width = int(pixels.size() / 4) / test.height;
        EXPECT_EQ(applyLevels(asImage(pixels), width, test.height, test.pass), test.dataMaximum)
            << test.name;
        EXPECT_EQ(pixels, test.out) << test.name;
    }
}

// The vectorised path (no blocks) and the general one (a block of zeros,
// which changes nothing) agree sample for sample on a large random image, on
// every row, whatever the number of workers.
TEST_P(LevelPassTest, FastAndGeneralPathsAgree) {
    const int width = 301, height = 203;
    Pixels plain(size_t(width) * height * 4);
    std::mt19937 random(7);
    for (auto& sample : plain)
        sample = uint16_t(random());
    Pixels general = plain;

    LevelPass pass = withScale(blackOnly(512, 520, 530, 540), 2.3f, 1.0f, 1.7f, 1.0001f);
    const unsigned zeros[4] = {};
    LevelPass withZeroBlock = pass;
    withZeroBlock.black.block = zeros;
    withZeroBlock.black.blockRows = 2;
    withZeroBlock.black.blockColumns = 2;

    EXPECT_EQ(applyLevels(asImage(plain), width, height, pass),
              applyLevels(asImage(general), width, height, withZeroBlock));
    EXPECT_EQ(plain, general);
}

INSTANTIATE_TEST_SUITE_P(Workers, LevelPassTest, ::testing::Values(1, 16));

} // namespace
} // namespace zentavo::converter
