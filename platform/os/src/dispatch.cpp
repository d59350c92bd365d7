/*
 * Runs blocks of work on a pool of worker threads or on the main thread, and gives the main thread
 * a loop in which to wait for them. Main-thread blocks sit in a queue that only runMainRunLoop
 * empties, so a thread waiting for such a block depends on that loop being entered. Workers count
 * each finished block in the same shared state and signal it, which lets the loop return as soon
 * as something has happened. Blocks run with none of these locks held and may therefore queue
 * further blocks.
 */
#include "os/dispatch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace zentavo::os {

namespace {

// Taken during static initialisation, which for code linked into the program runs on the main
// thread.
const std::thread::id mainThreadId = std::this_thread::get_id();

// Wakes the run loop: a main-queue block arrived or a concurrent block ended.
struct RunLoopSignal {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Block> mainBlocks;
    uint64_t finishedConcurrent = 0;
    std::function<void(int)> eventProcessor;
};

RunLoopSignal& runLoop() {
    static RunLoopSignal signal;
    return signal;
}

class WorkerPool {
  public:
    WorkerPool() {
        const unsigned count = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            workers_.emplace_back([this] { serve(); });
    }

    ~WorkerPool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
    }

    void add(Block block) {
        {
            std::lock_guard lock(mutex_);
            blocks_.push_back(std::move(block));
        }
        ready_.notify_one();
    }

  private:
    void serve() {
        for (;;) {
            Block block;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || !blocks_.empty(); });
                // Stopping alone does not end a worker: it leaves only once the queue is empty, so
                // blocks added before the destructor still run.
                if (blocks_.empty())
                    return;
                block = std::move(blocks_.front());
                blocks_.pop_front();
            }
            block();
            RunLoopSignal& signal = runLoop();
            {
                std::lock_guard lock(signal.mutex);
                ++signal.finishedConcurrent;
            }
            signal.changed.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Block> blocks_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;
};

// Built after runLoop() by dispatchConcurrent and so destroyed before it: workers finishing their
// last blocks at exit can still signal.
WorkerPool& pool() {
    static WorkerPool workers;
    return workers;
}

// Runs the queued main blocks; returns how many ran.
int drainMainQueue() {
    RunLoopSignal& signal = runLoop();
    int ran = 0;
    for (;;) {
        Block block;
        {
            std::lock_guard lock(signal.mutex);
            if (signal.mainBlocks.empty())
                return ran;
            block = std::move(signal.mainBlocks.front());
            signal.mainBlocks.pop_front();
        }
        // Runs unlocked; a main block queued by this one is picked up in the same drain.
        block();
        ++ran;
    }
}

} // namespace

void dispatchConcurrent(Block block) {
    runLoop(); // exists before any worker can signal it
    pool().add(std::move(block));
}

void dispatchMain(Block block) {
    RunLoopSignal& signal = runLoop();
    {
        std::lock_guard lock(signal.mutex);
        signal.mainBlocks.push_back(std::move(block));
    }
    signal.changed.notify_all();
}

void dispatchMainAndWait(Block block) {
    // The main thread would wait for a queue that it has to empty itself, so it runs the block
    // directly.
    if (isMainThread()) {
        block();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    dispatchMain([&] {
        block();
        // Notifying under the lock keeps the waiter from returning and destroying these locals
        // before notify_all is done.
        std::lock_guard lock(doneMutex);
        done = true;
        doneChanged.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneChanged.wait(lock, [&] { return done; });
}

bool isMainThread() {
    return std::this_thread::get_id() == mainThreadId;
}

void setEventProcessor(std::function<void(int ms)> processor) {
    RunLoopSignal& signal = runLoop();
    std::lock_guard lock(signal.mutex);
    signal.eventProcessor = std::move(processor);
}

void runMainRunLoop(double seconds) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kEventSlice = std::chrono::milliseconds(10);
    RunLoopSignal& signal = runLoop();
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, seconds)));
    uint64_t finishedAtStart;
    std::function<void(int)> processor;
    {
        // Only concurrent blocks finishing after this point end the loop; the processor is copied
        // so that it runs unlocked.
        std::lock_guard lock(signal.mutex);
        finishedAtStart = signal.finishedConcurrent;
        processor = signal.eventProcessor;
    }
    for (;;) {
        if (drainMainQueue() > 0)
            return;
        if (processor)
            processor(int(kEventSlice.count()));
        std::unique_lock lock(signal.mutex);
        if (signal.finishedConcurrent != finishedAtStart)
            return;
        const auto now = Clock::now();
        if (now >= deadline)
            return;
        // Sleeps at most 10 ms so the event processor gets regular turns; with 4 ms left it sleeps
        // 4.
        signal.changed.wait_until(lock, std::min(deadline, now + kEventSlice), [&] {
            return !signal.mainBlocks.empty() || signal.finishedConcurrent != finishedAtStart;
        });
    }
}

} // namespace zentavo::os
