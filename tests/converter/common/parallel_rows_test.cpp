#include "converter/common/parallel_rows.h"
#include "converter/common/thread_engine.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace zentavo::converter {
namespace {

class ParallelRowsTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { overrideProcessorCountForTesting(GetParam()); }
    void TearDown() override { overrideProcessorCountForTesting(0); }
};

// Every row once, in blocks of the asked size that start on a block edge,
// whatever the number of workers and whether the rows fill the last block.
TEST_P(ParallelRowsTest, CoversEveryRowOnceInBlocks) {
    for (const int rows : {1, 15, 16, 17, 1000}) {
        std::vector<std::atomic<int>> visits(rows);
        std::mutex lock;
        std::set<int> workers;
        parallelRows(rows, 16, [&](int first, int end, int worker) {
            EXPECT_EQ(first % 16, 0);
            EXPECT_TRUE(end - first == 16 || end == rows) << first << ".." << end;
            EXPECT_GE(worker, 0);
            EXPECT_LT(worker, kMaxThreads);
            for (int row = first; row < end; ++row)
                ++visits[row];
            std::lock_guard guard(lock);
            workers.insert(worker);
        });
        for (int row = 0; row < rows; ++row)
            EXPECT_EQ(visits[row], 1) << "row " << row << " of " << rows;
        EXPECT_LE(int(workers.size()), std::min(GetParam(), kMaxThreads));
    }
}

TEST_P(ParallelRowsTest, NothingToDoForNoRows) {
    bool called = false;
    parallelRows(0, 16, [&](int, int, int) { called = true; });
    EXPECT_FALSE(called);
}

// A worker that waits for a block others have to finish would hang with a
// static split; blocks go to whoever is free, so the others take them.
TEST(ParallelRows, FreeWorkersTakeTheRemainingBlocks) {
    overrideProcessorCountForTesting(4);
    std::atomic<int> done{0};
    const int blocks = 64;
    parallelRows(blocks, 1, [&](int first, int, int) {
        if (first == 0) // the first block waits until all the others are done
            while (done.load() < blocks - 1)
                std::this_thread::yield();
        else
            ++done;
    });
    overrideProcessorCountForTesting(0);
    EXPECT_EQ(done.load(), blocks - 1);
}

INSTANTIATE_TEST_SUITE_P(Workers, ParallelRowsTest, ::testing::Values(1, 4, 24));

} // namespace
} // namespace zentavo::converter
