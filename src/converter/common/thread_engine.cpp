#include "thread_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace zentavo::converter {

ThreadTask mt;

namespace {

int processorCountOverride = 0;
int chosenWorkerCount = 0;

// The processors this process may run on: a host or a user that pins it to
// some of them (taskset, cgroups) gets no more workers than those.
int machineProcessorCount() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return CPU_COUNT(&allowed);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

// Thread failures leave the image half processed; there is nothing sensible
// to continue with, so they stop the process even in release builds.
void checkThreadResult(int threadError, const char* what) {
    if (threadError == 0)
        return;
    std::fprintf(stderr, "%s:%d: runThreads: assertion \"threadError == 0\" failed (%s: %d)\n",
                 __FILE__, __LINE__, what, threadError);
    std::abort();
}

void runOnCallingThread() {
    int index = 0;
    mt.worker(&index);
}

} // namespace

int countProcessors() {
    return processorCountOverride > 0 ? processorCountOverride : machineProcessorCount();
}

void overrideProcessorCountForTesting(int count) {
    processorCountOverride = count > 0 ? count : 0;
}

void chooseWorkerCount(int count) {
    chosenWorkerCount = count > 0 ? count : 0;
}

int workerCount() {
    const int n = chosenWorkerCount > 0 ? chosenWorkerCount : countProcessors();
    return std::clamp(n, 1, kMaxThreads);
}

void runThreads(int mode) {
    mt.nThreads = 1;
    if (mode < 1) {
        runOnCallingThread();
        return;
    }
    const int n = workerCount();
    mt.nThreads = n;
    if (n < 2) {
        runOnCallingThread();
        return;
    }

    int indices[kMaxThreads];
    pthread_t threads[kMaxThreads];
    for (int k = 1; k < n; ++k) {
        indices[k] = k;
        checkThreadResult(pthread_create(&threads[k], nullptr, mt.worker, &indices[k]),
                          "pthread_create");
    }
    indices[0] = 0;
    mt.worker(&indices[0]);
    for (int k = 1; k < n; ++k)
        checkThreadResult(pthread_join(threads[k], nullptr), "pthread_join");
}

} // namespace zentavo::converter
