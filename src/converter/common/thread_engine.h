// The converter's small thread engine: one worker function run on every
// logical processor (at most 16), and a spin barrier that keeps cooperating
// workers in step between the phases of an algorithm.
#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace zentavo::converter {

constexpr int kMaxThreads = 16;

// A worker receives a pointer to its index (0 = the calling thread).
using WorkerFunction = void* (*)(void* workerIndex);

// The current parallel run. One run at a time in the process.
struct ThreadTask {
    int nThreads = 1; // workers of the current run
    int option1 = 0;  // first algorithm option
    int option2 = 0;  // second algorithm option
    WorkerFunction worker = nullptr;
};
extern ThreadTask mt;

// The logical processors this process may run on (its affinity mask).
int countProcessors();

// Makes countProcessors() answer `count` instead of the machine's number, so
// that tests and benchmarks can compare thread counts; 0 restores the machine.
void overrideProcessorCountForTesting(int count);

// The number of workers a run starts, chosen by the user (zentavo-convert -j);
// 0 goes back to one per processor of the affinity mask. Either way at most
// kMaxThreads. Not thread-safe: set it before a conversion starts.
void chooseWorkerCount(int count);

// Runs mt.worker on every worker and returns when all have finished. With
// `mode` below 1 the worker runs once on the calling thread. `useBarrier`
// prepares waitForSync() for the run's workers.
void runThreads(int mode, bool useBarrier);

// One participant of the barrier: who it is (0 = free) and the last phase it
// reached. Both are read by spinning workers while their owner writes them;
// a cache line each, so that one worker's arrival does not disturb the
// others' slots.
struct alignas(64) SyncSlot {
    std::atomic<std::uint64_t> identity{0};
    std::atomic<int> phase{0};
};
extern SyncSlot m_threadSync[kMaxThreads];
extern pthread_mutex_t m_SyncMutex;
extern int m_SyncCount; // participants; below 2 the barrier is off

void createSync(int count);

// Blocks until every participant has reached at least `phase`. Phases grow
// through a run; rows written before the call are visible to all after it.
void waitForSync(int phase);

// An early end of a cooperative run, agreed by all its workers, for a
// conversion that is to stop. Worker 0 asks right after the first barrier of
// a tile (decideTileStop); every worker reads the answer before its next tile
// (tileStopDecided) and leaves there. At least one barrier lies between the
// decision and the reads, and the next decision waits for the next tile's
// first barrier, which no worker reaches before reading: all leave at the
// same tile, and none waits at a barrier the others never reach. Cleared
// when a run starts.
void decideTileStop(int workerIndex);
bool tileStopDecided();

// Locks `mutex`, sleeping `microseconds` between attempts while it is busy.
void MyTryLockMutex(pthread_mutex_t* mutex, int microseconds);

} // namespace zentavo::converter
