// Freeing a large buffer spends most of its time in the kernel handing its
// pages back, on one processor. Handing them back in slices on all workers
// first leaves the free itself little to do.
#pragma once

namespace zentavo::converter {

// Returns the pages of `buffer` (a block from malloc, or null) to the system
// on all workers; the block stays allocated, reads as zeros and must still
// be freed. Small blocks are left alone.
void returnPagesInParallel(void* buffer);

} // namespace zentavo::converter
