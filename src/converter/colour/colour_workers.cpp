#include "converter/colour/colour_workers.h"

#include "converter/common/thread_engine.h"

#include <memory>

namespace zentavo::converter {

namespace {

// The pass in progress; the engine's workers take only their index.
struct ColourRun {
    const RowWorker* worker = nullptr;
    std::unique_ptr<Histogram> counts[kMaxThreads];
};
ColourRun* currentRun = nullptr;

void* colourWorker(void* workerIndex) {
    const int index = *static_cast<int*>(workerIndex);
    (*currentRun->worker)(index, mt.nThreads, *currentRun->counts[index]);
    return nullptr;
}

} // namespace

void runColourWorkers(const RowWorker& worker, Histogram& total) {
    ColourRun run;
    run.worker = &worker;
    for (auto& counts : run.counts)
        counts = std::make_unique<Histogram>();
    currentRun = &run;
    mt.worker = colourWorker;
    runThreads(1);
    currentRun = nullptr;

    total = *run.counts[0];
    for (int i = 1; i < mt.nThreads; ++i)
        for (int c = 0; c < 4; ++c)
            for (int bin = 0; bin < kHistogramBins; ++bin)
                total[c][bin] += (*run.counts[i])[c][bin];
}

} // namespace zentavo::converter
