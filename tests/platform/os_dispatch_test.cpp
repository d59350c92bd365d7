/*
 * Checks that concurrent blocks run on other threads and that main blocks run on the main thread,
 * in order, while its run loop is served. The tests post work and then call runMainRunLoop in
 * half-second slices until a flag or count shows the work is done. A ten-second limit turns a lost
 * block into a failed check instead of a hang.
 */
#include "os/dispatch.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace zentavo::os;
using Clock = std::chrono::steady_clock;

TEST(Dispatch, ConcurrentBlocksRunOffTheMainThread) {
    ASSERT_TRUE(isMainThread());
    std::atomic<int> done{0};
    std::atomic<bool> sawMain{false};
    for (int i = 0; i < 8; ++i)
        dispatchConcurrent([&] {
            sawMain = sawMain || isMainThread();
            ++done;
        });
    const auto limit = Clock::now() + std::chrono::seconds(10);
    while (done < 8 && Clock::now() < limit)
        runMainRunLoop(0.5);
    EXPECT_EQ(done, 8);
    EXPECT_FALSE(sawMain);
}

TEST(Dispatch, MainBlocksRunInOrderOnTheMainThreadWhenTheRunLoopRuns) {
    std::vector<int> order;
    std::atomic<bool> posted{false};
    dispatchConcurrent([&] {
        // The sign records the thread and the number records the order. Only main-thread code
        // touches the vector, so it needs no lock.
        dispatchMain([&] { order.push_back(isMainThread() ? 1 : -1); });
        dispatchMain([&] { order.push_back(isMainThread() ? 2 : -2); });
        posted = true;
    });
    const auto limit = Clock::now() + std::chrono::seconds(10);
    // Both blocks may run before the worker sets posted, so the loop waits for that too; the
    // worker still refers to this test's locals until then.
    while ((!posted || order.size() < 2) && Clock::now() < limit)
        runMainRunLoop(0.5);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(Dispatch, TheRunLoopReturnsAfterItsSliceWhenNothingHappens) {
    int events = 0;
    setEventProcessor([&](int) { ++events; });
    const auto start = Clock::now();
    runMainRunLoop(0.2);
    const auto elapsed = Clock::now() - start;
    // The processor holds a reference to the local counter, so it must be removed before the test
    // returns.
    setEventProcessor(nullptr);
    // Ten milliseconds less than the 200 asked for, to allow for timer rounding.
    EXPECT_GE(elapsed, std::chrono::milliseconds(190));
    EXPECT_GT(events, 0); // the host's events are served meanwhile
}

TEST(Dispatch, AWorkerCanWaitForTheMainThread) {
    std::atomic<bool> finished{false};
    int value = 0;
    dispatchConcurrent([&] {
        dispatchMainAndWait([&] { value = isMainThread() ? 42 : -1; });
        finished = true;
    });
    const auto limit = Clock::now() + std::chrono::seconds(10);
    // The worker is blocked until its block has run here, so the main thread must keep serving the
    // loop rather than simply wait.
    while (!finished && Clock::now() < limit)
        runMainRunLoop(0.5);
    EXPECT_TRUE(finished);
    EXPECT_EQ(value, 42);
    dispatchMainAndWait([&] { value = 7; }); // on the main thread: runs at once
    EXPECT_EQ(value, 7);
}

} // namespace
