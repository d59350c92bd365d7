// How the X-Trans interpolation shares an image among its workers: tiles of
// 256 pixels, 240 apart from (3, 3); worker i takes tiles i, i + n, i + 2n...
// in row-major order, each with its own buffer, without a barrier.
#pragma once

namespace zentavo::converter {

inline constexpr int kXtransTile = 256;
inline constexpr int kXtransTileStep = kXtransTile - 16;
inline constexpr int kXtransTileStart = 3;

inline int N_tiles = 0; // tiles of the current image
inline int nPasses = 1; // 1 or 3

// Counts the tiles of a width x height image into N_tiles; clears
// progressDisplayed_xtrans.
void countTiles(int width, int height);

// The `tileCounter`-th tile of worker `workerIndex` (of mt.nThreads): stores
// its corner and advances the counter, or answers false when there is none.
bool getTile(int workerIndex, int& tileCounter, int& top, int& left);

} // namespace zentavo::converter
