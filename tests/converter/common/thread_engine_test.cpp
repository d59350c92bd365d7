#include "converter/common/thread_engine.h"

#include <array>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <sched.h>
#include <set>
#include <thread>

namespace zentavo::converter {
namespace {

// Restores the machine's processor count after each test.
class ThreadEngineTest : public ::testing::Test {
  protected:
    void TearDown() override {
        overrideProcessorCountForTesting(0);
        chooseWorkerCount(0);
    }
};

// What one run saw: which indices ran, on which threads.
struct RunRecord {
    std::mutex lock;
    std::multiset<int> indices;
    std::set<std::thread::id> threads;
    std::thread::id threadOfIndexZero;
    int syncCountSeen = -1;
};
RunRecord* record = nullptr;

void* recordingWorker(void* arg) {
    const int index = *static_cast<int*>(arg);
    std::lock_guard guard(record->lock);
    record->indices.insert(index);
    record->threads.insert(std::this_thread::get_id());
    if (index == 0) {
        record->threadOfIndexZero = std::this_thread::get_id();
        record->syncCountSeen = m_SyncCount;
    }
    return nullptr;
}

struct RunCase {
    int processors;
    int mode;
    bool useBarrier;
    int expectedWorkers;
    int expectedSyncCount;
};

TEST_F(ThreadEngineTest, RunsOneWorkerPerProcessorUpToSixteen) {
    const RunCase cases[] = {
        {24, 1, true, 16, 16},                      // capped
        {16, 1, true, 16, 16}, {3, 1, false, 3, 0}, // no barrier asked for
        {1, 1, true, 1, 0},                         // one processor: calling thread, barrier off
        {16, 0, true, 1, 0},                        // mode 0 always runs on the calling thread
        {16, 2, true, 16, 16},                      // any positive mode runs in parallel
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "processors " << c.processors << " mode " << c.mode);
        overrideProcessorCountForTesting(c.processors);
        RunRecord seen;
        record = &seen;
        mt.worker = recordingWorker;
        runThreads(c.mode, c.useBarrier);

        EXPECT_EQ(mt.nThreads, c.expectedWorkers);
        ASSERT_EQ(static_cast<int>(seen.indices.size()), c.expectedWorkers);
        for (int i = 0; i < c.expectedWorkers; ++i)
            EXPECT_EQ(seen.indices.count(i), 1u) << "index " << i;
        EXPECT_EQ(static_cast<int>(seen.threads.size()), c.expectedWorkers);
        EXPECT_EQ(seen.threadOfIndexZero, std::this_thread::get_id());
        EXPECT_EQ(seen.syncCountSeen, c.expectedSyncCount);
        EXPECT_EQ(m_SyncCount, 0) << "barrier must be gone after the run";
    }
}

// A count the user chose wins over the processors, under the same cap; 0
// goes back to the processors.
TEST_F(ThreadEngineTest, AChosenWorkerCountReplacesTheProcessorCount) {
    const struct {
        int processors;
        int chosen;
        int expectedWorkers;
    } cases[] = {{8, 1, 1}, {8, 3, 3}, {2, 12, 12}, {8, 40, 16}, {5, 0, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "processors " << c.processors << " chosen " << c.chosen);
        overrideProcessorCountForTesting(c.processors);
        chooseWorkerCount(c.chosen);
        RunRecord seen;
        record = &seen;
        mt.worker = recordingWorker;
        runThreads(1, true);
        EXPECT_EQ(mt.nThreads, c.expectedWorkers);
        EXPECT_EQ(static_cast<int>(seen.threads.size()), c.expectedWorkers);
    }
}

// Pinned to one processor (taskset -c 0), a conversion starts one worker.
TEST_F(ThreadEngineTest, ProcessorCountFollowsTheAffinityMask) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(countProcessors(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(countProcessors(), CPU_COUNT(&before));
}

TEST_F(ThreadEngineTest, ProcessorCountIsStableAndOverridable) {
    const int machine = countProcessors();
    EXPECT_GE(machine, 1);
    overrideProcessorCountForTesting(24);
    EXPECT_EQ(countProcessors(), 24);
    overrideProcessorCountForTesting(0);
    EXPECT_EQ(countProcessors(), machine);
}

// Every worker writes its own cell of a phase's row, then waits; after the
// barrier every cell of that row must be there. A worker that got through
// early would see a cell missing.
constexpr int kPhases = 300;
std::array<std::array<std::atomic<int>, kMaxThreads>, kPhases> cells;
std::atomic<int> missedCells{0};

void* phasedWorker(void* arg) {
    const int index = *static_cast<int*>(arg);
    for (int phase = 1; phase <= kPhases; ++phase) {
        // Stagger the workers so that some arrive much later than others.
        if ((phase + index) % 7 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        cells[phase - 1][index].store(phase, std::memory_order_relaxed);
        waitForSync(phase);
        for (int other = 0; other < mt.nThreads; ++other)
            if (cells[phase - 1][other].load(std::memory_order_relaxed) != phase)
                ++missedCells;
    }
    return nullptr;
}

TEST_F(ThreadEngineTest, BarrierKeepsWorkersInStepAcrossPhases) {
    for (int processors : {16, 5, 2}) {
        SCOPED_TRACE(testing::Message() << "processors " << processors);
        for (auto& row : cells)
            for (auto& cell : row)
                cell = 0;
        missedCells = 0;
        overrideProcessorCountForTesting(processors);
        mt.worker = phasedWorker;
        runThreads(1, true);
        EXPECT_EQ(mt.nThreads, processors);
        EXPECT_EQ(missedCells.load(), 0);
    }
}

TEST_F(ThreadEngineTest, BarrierIsOffBelowTwoParticipants) {
    createSync(1);
    waitForSync(5); // would spin forever if it waited for absent workers
    EXPECT_EQ(m_SyncCount, 1);
    createSync(0);
}

} // namespace
} // namespace zentavo::converter
