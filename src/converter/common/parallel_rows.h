// A parallel loop over the rows of an image on the thread engine's workers.
// Rows go out in blocks, one block at a time to whichever worker is free, so
// that a worker which loses its processor to another program holds up only
// the block it is on, not a fixed share of the image.
#pragma once

#include <functional>

namespace zentavo::converter {

// Calls work(firstRow, endRow, workerIndex) for consecutive blocks of
// `blockRows` rows (the last may be shorter) that together cover [0, rows),
// each block once; returns when all are done. Worker indices are below
// kMaxThreads; blocks of one worker never run at the same time.
using RowBlockWork = std::function<void(int firstRow, int endRow, int workerIndex)>;
void parallelRows(int rows, int blockRows, const RowBlockWork& work);

} // namespace zentavo::converter
