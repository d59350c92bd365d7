#include "thread_engine.h"

#include "conversion_stop.h"

#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <unistd.h>

namespace zentavo::converter {

ThreadTask mt;
SyncSlot m_threadSync[kMaxThreads];
pthread_mutex_t m_SyncMutex;
int m_SyncCount = 0;

namespace {

int processorCountOverride = 0;
int chosenWorkerCount = 0;

std::atomic<bool> tileStop{false};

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

// A thread's barrier identity: small, non-zero and never reused, unlike
// pthread_t values, which a later thread may inherit.
std::uint64_t currentThreadIdentity() {
    static std::atomic<std::uint64_t> lastIdentity{0};
    thread_local const std::uint64_t identity = ++lastIdentity;
    return identity;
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

inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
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

void runThreads(int mode, bool useBarrier) {
    tileStop = false;
    mt.nThreads = 1;
    if (mode < 1) {
        runOnCallingThread();
        return;
    }
    int n = chosenWorkerCount > 0 ? chosenWorkerCount : countProcessors();
    mt.nThreads = n;
    if (n < 2) {
        runOnCallingThread();
        return;
    }
    if (n > kMaxThreads) {
        n = kMaxThreads;
        mt.nThreads = n;
    }
    if (useBarrier)
        createSync(n);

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

    if (useBarrier && m_SyncCount >= 2)
        pthread_mutex_destroy(&m_SyncMutex);
    m_SyncCount = 0;
}

void decideTileStop(int workerIndex) {
    if (workerIndex == 0)
        tileStop = stopReason() != StopReason::None;
}

bool tileStopDecided() {
    return tileStop;
}

void createSync(int count) {
    m_SyncCount = count;
    if (count < 2)
        return;
    pthread_mutex_init(&m_SyncMutex, nullptr);
    for (int i = 0; i < count && i < kMaxThreads; ++i) {
        m_threadSync[i].identity = 0;
        m_threadSync[i].phase = 0;
    }
}

void MyTryLockMutex(pthread_mutex_t* mutex, int microseconds) {
    while (pthread_mutex_trylock(mutex) != 0)
        usleep(static_cast<useconds_t>(microseconds));
}

namespace {

// The slot a thread registered in, found without the lock: only its owner
// ever writes an identity equal to its own.
SyncSlot* registeredSlot(std::uint64_t self, int count) {
    for (int i = 0; i < count; ++i)
        if (m_threadSync[i].identity.load(std::memory_order_acquire) == self)
            return &m_threadSync[i];
    return nullptr;
}

// Takes the first free slot under the registration mutex.
SyncSlot* registerSlot(std::uint64_t self, int count) {
    MyTryLockMutex(&m_SyncMutex, 10);
    SyncSlot* mine = registeredSlot(self, count);
    for (int i = 0; i < count && !mine; ++i)
        if (m_threadSync[i].identity == 0) {
            mine = &m_threadSync[i];
            mine->identity = self;
        }
    pthread_mutex_unlock(&m_SyncMutex);
    return mine;
}

} // namespace

void waitForSync(int phase) {
    const int count = m_SyncCount;
    if (count < 2)
        return;
    const std::uint64_t self = currentThreadIdentity();
    // The mutex guards registration only: a registered worker just posts its
    // phase, so that workers arriving together do not queue for the lock.
    SyncSlot* mine = registeredSlot(self, count);
    if (!mine)
        mine = registerSlot(self, count);
    if (!mine)
        return;
    mine->phase = phase;

    for (int i = 0; i < count; ++i)
        for (int spins = 1; m_threadSync[i].identity == 0 || m_threadSync[i].phase < phase;
             ++spins) {
            spinPause();
            // A worker that lost its processor to another program can only
            // arrive when it runs again; hand the processor over now and then.
            if (spins % 16 == 0)
                sched_yield();
        }
}

} // namespace zentavo::converter
