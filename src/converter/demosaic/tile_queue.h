// How the Bayer demosaics share an image among their workers: a grid of
// tiles handed out one at a time, in row-major order, to whichever worker
// asks next. A worker interpolates its tile alone, in its own buffer, and
// writes only the tile's own pixels, so workers never wait for each other
// and one that loses its processor to another program holds up nobody.
#pragma once

#include <atomic>
#include <mutex>
#include <span>

namespace zentavo::converter {

// Tiles whose corners run from (firstTop, firstLeft) in steps of `step`
// while below (topEnd, leftEnd).
struct TileGrid {
    int firstTop = 0;
    int firstLeft = 0;
    int step = 1;
    int topEnd = 0;
    int leftEnd = 0;
};

// A progress mark, shown once a tile's top is past `pastTop`.
struct TileMark {
    int pastTop;
    int percent;
};

class TileQueue {
  public:
    // `shown` counts the marks already shown (the algorithm's progress flag);
    // the queue shows the rest in order as the tiles pass them.
    TileQueue(const TileGrid& grid, std::span<const TileMark> marks, int& shown);

    // The corner of the next tile, after its progress marks; false when every
    // tile is taken or the conversion is to stop.
    bool next(int& top, int& left);

  private:
    TileGrid grid_;
    int across_ = 0;
    int count_ = 0;
    std::atomic<int> taken_{0};
    std::span<const TileMark> marks_;
    std::mutex marksLock_; // guards shown_ and keeps the marks in order
    int& shown_;
};

} // namespace zentavo::converter
