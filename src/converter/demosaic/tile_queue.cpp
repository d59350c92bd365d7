#include "tile_queue.h"

#include "converter/common/conversion_stop.h"
#include "converter/common/progress.h"

namespace zentavo::converter {

namespace {

int tilesAlong(int first, int end, int step) {
    return first < end ? (end - first + step - 1) / step : 0;
}

bool stopAsked() {
    return stopReason() != StopReason::None;
}

} // namespace

TileQueue::TileQueue(const TileGrid& grid, std::span<const TileMark> marks, int& shown)
    : grid_(grid), marks_(marks), shown_(shown) {
    across_ = tilesAlong(grid.firstLeft, grid.leftEnd, grid.step);
    count_ = across_ * tilesAlong(grid.firstTop, grid.topEnd, grid.step);
}

bool TileQueue::next(int& top, int& left) {
    if (stopAsked())
        return false;
    const int number = taken_.fetch_add(1, std::memory_order_relaxed);
    if (number >= count_)
        return false;
    top = grid_.firstTop + grid_.step * (number / across_);
    left = grid_.firstLeft + grid_.step * (number % across_);
    // A stop asked from a mark's callout holds back this tile and every
    // later mark.
    std::lock_guard lock(marksLock_);
    if (stopAsked())
        return false;
    for (; shown_ < static_cast<int>(marks_.size()) && top > marks_[shown_].pastTop; ++shown_)
        setProgressBar(marks_[shown_].percent, 1);
    return !stopAsked();
}

} // namespace zentavo::converter
