// One worker of a cooperative run: all workers walk the same tiles, share
// each phase of a tile by rows and meet at the barrier between phases.
#pragma once

#include "converter/common/thread_engine.h"

namespace zentavo::converter {

class CooperativeWorker {
  public:
    CooperativeWorker(int index, int count) : index_(index), count_(count) {}

    int index() const { return index_; }

    // Runs `body(row)` for this worker's rows of [first, end): first + index,
    // first + index + count, and so on.
    template <class Body> void forRows(int first, int end, Body&& body) const {
        for (int row = first + index_; row < end; row += count_)
            body(row);
    }

    // Waits until every worker has finished the current phase.
    void endPhase() { waitForSync(++phase_); }

  private:
    int index_;
    int count_;
    int phase_ = 0;
};

} // namespace zentavo::converter
