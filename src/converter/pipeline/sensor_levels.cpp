#include "converter/pipeline/sensor_levels.h"

#include "converter/common/parallel_rows.h"
#include "converter/common/thread_engine.h"

#include <algorithm>
#include <climits>
#include <cstddef>

namespace zentavo::converter {

namespace {

// Rows per block: about a megabyte of pixels at 24 megapixels, enough to keep
// the hand-out rare and few enough that every worker gets many blocks.
constexpr int kBlockRows = 16;

int clip16(int value) {
    return std::clamp(value, 0, 65535);
}

// Black comes off in unsigned arithmetic and wraps into int, as in LibRaw,
// whose levels are unsigned.
int minusBlack(int value, unsigned black) {
    return static_cast<int>(static_cast<unsigned>(value) - black);
}

// float times int truncated to int; a product beyond int (a damaged white
// balance) gives INT_MIN, as the processor's conversion does in LibRaw.
int scaled(int value, float multiplier) {
    const float product = static_cast<float>(value) * multiplier;
    if (product >= -2147483648.0f && product < 2147483648.0f)
        return static_cast<int>(product);
    return INT_MIN;
}

class RowLevels {
  public:
    RowLevels(const LevelPass& pass, int row)
        : pass_(pass), black_(rowOf(pass.black, row)),
          unscaledBlack_(rowOf(pass.unscaledBlack, row)),
          keepBlackSamples_(pass.unscaledBlack.any()) {}

    // One pixel at column `col`; `largest` collects the data maximum.
    void apply(uint16_t (&pixel)[4], int col, int& largest) const {
        for (int c = 0; c < 4; ++c) {
            int value = pixel[c];
            if (pass_.subtractBlack) {
                if (black_)
                    value = minusBlack(value, black_[col % pass_.black.blockColumns]);
                value = minusBlack(value, pass_.black.channel[c]);
                largest = std::max(largest, value);
                value = clip16(value);
            } else {
                largest = std::max(largest, value);
            }
            // LibRaw's scaling leaves samples at 0 alone while it still has
            // black to take off.
            if (pass_.scale && !(value == 0 && keepBlackSamples_)) {
                if (unscaledBlack_)
                    value =
                        minusBlack(value, unscaledBlack_[col % pass_.unscaledBlack.blockColumns]);
                value = minusBlack(value, pass_.unscaledBlack.channel[c]);
                value = clip16(scaled(value, pass_.multipliers[c]));
            }
            pixel[c] = static_cast<uint16_t>(value);
        }
    }

  private:
    // The row of a level block that applies to image row `row`, or null.
    static const unsigned* rowOf(const BlackLevels& levels, int row) {
        if (!levels.hasBlock())
            return nullptr;
        return levels.block +
               static_cast<std::size_t>(static_cast<unsigned>(row) % levels.blockRows) *
                   levels.blockColumns;
    }

    const LevelPass& pass_;
    const unsigned* black_;
    const unsigned* unscaledBlack_;
    bool keepBlackSamples_;
};

// The common case, without level blocks, black left for the scaling, or
// multipliers whose products could leave int: a loop the compiler can
// vectorise.
bool plainPass(const LevelPass& pass) {
    if (pass.black.hasBlock() || pass.unscaledBlack.any())
        return false;
    for (const float multiplier : pass.multipliers)
        if (!(multiplier > -32768.0f && multiplier < 32768.0f))
            return false;
    return true;
}

// Built for the baseline and AVX2 (whose integer minimum and maximum the
// baseline lacks), picked by the processor; without fused multiply-adds both
// give the same bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ZENTAVO_LEVELS_KERNEL [[gnu::target_clones("avx2", "default")]]
#else
#define ZENTAVO_LEVELS_KERNEL
#endif

template <bool Subtract, bool Scale>
ZENTAVO_LEVELS_KERNEL void plainRow(uint16_t (*pixel)[4], int width, const LevelPass& pass, int& largest) {
    int top = largest;
    for (int col = 0; col < width; ++col)
        for (int c = 0; c < 4; ++c) {
            int value = pixel[col][c];
            if constexpr (Subtract) {
                value = minusBlack(value, pass.black.channel[c]);
                top = std::max(top, value);
                value = clip16(value);
            } else {
                top = std::max(top, value);
            }
            if constexpr (Scale)
                value = clip16(static_cast<int>(static_cast<float>(value) * pass.multipliers[c]));
            pixel[col][c] = static_cast<uint16_t>(value);
        }
    largest = top;
}

using RowFunction = void (*)(uint16_t (*)[4], int, const LevelPass&, int&);

void generalRow(uint16_t (*pixel)[4], int width, const LevelPass& pass, int& largest, int row) {
    const RowLevels levels(pass, row);
    for (int col = 0; col < width; ++col)
        levels.apply(pixel[col], col, largest);
}

RowFunction plainRowFunction(const LevelPass& pass) {
    if (pass.subtractBlack)
        return pass.scale ? plainRow<true, true> : plainRow<true, false>;
    return pass.scale ? plainRow<false, true> : plainRow<false, false>;
}

} // namespace

int applyLevels(uint16_t (*image)[4], int width, int height, const LevelPass& pass) {
    int largest[kMaxThreads] = {};
    const RowFunction plain = plainPass(pass) ? plainRowFunction(pass) : nullptr;
    parallelRows(height, kBlockRows, [&](int firstRow, int endRow, int worker) {
        int& mine = largest[worker];
        for (int row = firstRow; row < endRow; ++row) {
            uint16_t(*pixel)[4] = image + static_cast<std::size_t>(row) * width;
            if (plain)
                plain(pixel, width, pass, mine);
            else
                generalRow(pixel, width, pass, mine, row);
        }
    });
    return *std::max_element(std::begin(largest), std::end(largest));
}

} // namespace zentavo::converter
