#include "converter/common/parallel_rows.h"

#include "converter/common/thread_engine.h"

#include <algorithm>
#include <atomic>

namespace zentavo::converter {

namespace {

// The loop in progress; the engine's workers take only their index.
struct RowLoop {
    const RowBlockWork* work = nullptr;
    int rows = 0;
    int blockRows = 1;
    std::atomic<int> nextRow{0};
};
RowLoop* currentLoop = nullptr;

void* rowWorker(void* workerIndex) {
    const int index = *static_cast<int*>(workerIndex);
    RowLoop& loop = *currentLoop;
    for (;;) {
        const int first = loop.nextRow.fetch_add(loop.blockRows, std::memory_order_relaxed);
        if (first >= loop.rows)
            break;
        (*loop.work)(first, std::min(first + loop.blockRows, loop.rows), index);
    }
    return nullptr;
}

} // namespace

void parallelRows(int rows, int blockRows, const RowBlockWork& work) {
    if (rows <= 0)
        return;
    RowLoop loop;
    loop.work = &work;
    loop.rows = rows;
    loop.blockRows = std::max(blockRows, 1);
    currentLoop = &loop;
    mt.worker = rowWorker;
    // A single block is not worth starting threads for.
    runThreads(rows > loop.blockRows ? 1 : 0);
    currentLoop = nullptr;
}

} // namespace zentavo::converter
