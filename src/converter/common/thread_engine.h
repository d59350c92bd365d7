// The converter's small thread engine: one worker function run on every
// logical processor (at most 16). Workers never wait for each other inside a
// run; what has to follow a whole run is a run of its own.
#pragma once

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

// The number of workers runThreads(1) starts now.
int workerCount();

// Runs mt.worker on every worker and returns when all have finished. With
// `mode` below 1 the worker runs once on the calling thread.
void runThreads(int mode);

} // namespace zentavo::converter
