// Runs a per-row colour pass on the thread engine: worker i of n takes the
// rows i, i + n, i + 2n, ... Each worker counts into its own histogram; they
// are summed after the join so that no count is lost.
#pragma once

#include "converter/colour/colour_image.h"

#include <functional>

namespace zentavo::converter {

using RowWorker = std::function<void(int workerIndex, int workerCount, Histogram& counts)>;

// Runs the worker through runThreads(1) and replaces `total` with the sum
// of the workers' histograms.
void runColourWorkers(const RowWorker& worker, Histogram& total);

} // namespace zentavo::converter
