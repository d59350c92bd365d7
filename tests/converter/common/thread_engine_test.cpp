#include "converter/common/thread_engine.h"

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
};
RunRecord* record = nullptr;

void* recordingWorker(void* arg) {
    const int index = *static_cast<int*>(arg);
    std::lock_guard guard(record->lock);
    record->indices.insert(index);
    record->threads.insert(std::this_thread::get_id());
    if (index == 0)
        record->threadOfIndexZero = std::this_thread::get_id();
    return nullptr;
}

struct RunCase {
    int processors;
    int mode;
    int expectedWorkers;
};

TEST_F(ThreadEngineTest, RunsOneWorkerPerProcessorUpToSixteen) {
    const RunCase cases[] = {
        {24, 1, 16}, // capped
        {16, 1, 16},
        {3, 1, 3},
        {1, 1, 1},   // one processor: the calling thread
        {16, 0, 1},  // mode 0 always runs on the calling thread
        {16, 2, 16}, // any positive mode runs in parallel
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "processors " << c.processors << " mode " << c.mode);
        overrideProcessorCountForTesting(c.processors);
        RunRecord seen;
        record = &seen;
        mt.worker = recordingWorker;
        runThreads(c.mode);

        EXPECT_EQ(mt.nThreads, c.expectedWorkers);
        ASSERT_EQ(static_cast<int>(seen.indices.size()), c.expectedWorkers);
        for (int i = 0; i < c.expectedWorkers; ++i)
            EXPECT_EQ(seen.indices.count(i), 1u) << "index " << i;
        EXPECT_EQ(static_cast<int>(seen.threads.size()), c.expectedWorkers);
        EXPECT_EQ(seen.threadOfIndexZero, std::this_thread::get_id());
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
        EXPECT_EQ(workerCount(), c.expectedWorkers);
        RunRecord seen;
        record = &seen;
        mt.worker = recordingWorker;
        runThreads(1);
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

} // namespace
} // namespace zentavo::converter
