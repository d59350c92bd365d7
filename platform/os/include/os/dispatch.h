// Dispatch: a process-wide concurrent queue served by worker threads, and
// the main queue, whose blocks run on the main thread while it runs its run
// loop.
#pragma once

#include <functional>

namespace zentavo::os {

using Block = std::function<void()>;

// Runs the block on a worker of the concurrent queue (default priority).
void dispatchConcurrent(Block block);

// Queues the block for the main thread.
void dispatchMain(Block block);

// Runs the block on the main thread and waits for it; runs it at once when
// called on the main thread.
void dispatchMainAndWait(Block block);

// The thread the process started on (the one that loaded this library).
bool isMainThread();

// Hook through which the run loop also serves the host's user interface
// (the host installs its event processing); it is given at most `ms`.
void setEventProcessor(std::function<void(int ms)> processor);

// Runs the main run loop for at most `seconds`: runs main-queue blocks and
// the host's events. Returns early once it has run at least one main-queue
// block or a concurrent block has finished, as the platform's run loop
// returns after handling a source. Call it on the main thread only.
void runMainRunLoop(double seconds);

} // namespace zentavo::os
