#include "converter/common/conversion_stop.h"
#include "converter/common/progress.h"
#include "converter/common/thread_engine.h"
#include "converter/demosaic/tile_queue.h"

#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace zentavo::converter {
namespace {

// What the workers of one run took, and the marks shown meanwhile.
struct Taken {
    TileQueue* queue = nullptr;
    std::mutex lock;
    std::multiset<std::pair<int, int>> corners;
    int byWorkerZero = 0;
};
Taken* taken = nullptr;
std::vector<int> shownMarks;
int cancelAtMark = -1;

void recordMark(int percent, int) {
    shownMarks.push_back(percent); // the queue shows marks one at a time
    if (percent == cancelAtMark)
        cancelConversions();
}

void* takingWorker(void* workerIndex) {
    int top = 0, left = 0;
    while (taken->queue->next(top, left)) {
        std::lock_guard guard(taken->lock);
        taken->corners.insert({top, left});
        taken->byWorkerZero += *static_cast<int*>(workerIndex) == 0;
    }
    return nullptr;
}

class TileQueueTest : public ::testing::Test {
  protected:
    TileQueueTest() {
        shownMarks.clear();
        cancelAtMark = -1;
        setProgressHook(recordMark);
        overrideProcessorCountForTesting(16);
    }
    ~TileQueueTest() override {
        setProgressHook(nullptr);
        overrideProcessorCountForTesting(0);
        resumeConversions();
        taken = nullptr;
    }

    void takeAll(TileQueue& queue) {
        seen.queue = &queue;
        taken = &seen;
        mt.worker = takingWorker;
        runThreads(1);
    }

    Taken seen;
};

struct GridCase {
    const char* name;
    TileGrid grid;
    std::vector<int> tops, lefts;
};

TEST_F(TileQueueTest, HandsOutEveryTileOnce) {
    const GridCase cases[] = {
        // the corners of the tiles with margins, which start outside the image
        {"MarginsOutside", {-16, -16, 158, 391, 517}, {-16, 142, 300}, {-16, 142, 300, 458}},
        {"ShortLastTile", {4, 4, 248, 5, 253}, {4}, {4, 252}},
        {"NoRowOfTiles", {3, 3, 505, 3, 600}, {}, {}},
        {"NoColumnOfTiles", {3, 3, 505, 600, 2}, {}, {}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        int shown = 0;
        TileQueue queue(c.grid, {}, shown);
        takeAll(queue);
        std::multiset<std::pair<int, int>> expected;
        for (int top : c.tops)
            for (int left : c.lefts)
                expected.insert({top, left});
        EXPECT_EQ(seen.corners, expected);
        seen.corners.clear();
    }
}

TEST_F(TileQueueTest, ShowsEachMarkOnceAndInOrderWhicheverWorkerPassesIt) {
    // 40 rows of one tile each: with sixteen workers, worker 0 alone
    // would pass few of the marks
    const TileMark marks[] = {{10, 62}, {20, 75}, {29, 88}};
    int shown = 0;
    TileQueue queue({0, 0, 1, 40, 1}, marks, shown);
    takeAll(queue);
    EXPECT_EQ(seen.corners.size(), 40u);
    EXPECT_EQ(shownMarks, (std::vector<int>{62, 75, 88}));
    EXPECT_EQ(shown, 3);

    // a run whose first mark is already shown shows only the others
    shownMarks.clear();
    seen.corners.clear();
    shown = 1;
    TileQueue again({0, 0, 1, 40, 1}, marks, shown);
    takeAll(again);
    EXPECT_EQ(shownMarks, (std::vector<int>{75, 88}));
}

TEST_F(TileQueueTest, HandsOutNothingOnceTheConversionIsToStop) {
    int shown = 0;
    TileQueue queue({0, 0, 1, 40, 40}, {}, shown);
    cancelConversions();
    takeAll(queue);
    EXPECT_TRUE(seen.corners.empty());
}

// A stop asked from a mark's callout: the tile that passed the mark is not
// handed out, nor any later one, and no later mark shows.
TEST_F(TileQueueTest, AStopAskedAtAMarkEndsTheRun) {
    const TileMark marks[] = {{10, 62}, {20, 75}};
    cancelAtMark = 62;
    int shown = 0;
    TileQueue queue({0, 0, 1, 40, 1}, marks, shown);
    takeAll(queue);
    EXPECT_EQ(shownMarks, std::vector<int>{62});
    for (const auto& [top, left] : seen.corners)
        EXPECT_LE(top, 10);
}

} // namespace
} // namespace zentavo::converter
