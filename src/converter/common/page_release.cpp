#include "converter/common/page_release.h"

#include "converter/common/parallel_rows.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zentavo::converter {

namespace {

// Below this the kernel's work is too short to share out.
constexpr std::size_t kWorthSharing = std::size_t(16) << 20;
constexpr std::size_t kSliceBytes = std::size_t(16) << 20;

} // namespace

void returnPagesInParallel(void* buffer) {
    if (!buffer)
        return;
    // The allocator's own size of the block: never a byte beyond it.
    const std::size_t usable = malloc_usable_size(buffer);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (usable < kWorthSharing || pageSize <= 0)
        return;
    const auto page = static_cast<std::uintptr_t>(pageSize);
    const auto start = reinterpret_cast<std::uintptr_t>(buffer);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + usable) & ~(page - 1);
    if (end <= first)
        return;
    const std::size_t bytes = end - first;
    const int slices = static_cast<int>((bytes + kSliceBytes - 1) / kSliceBytes);
    parallelRows(slices, 1, [&](int slice, int, int) {
        const std::size_t offset = std::size_t(slice) * kSliceBytes;
        // Advice only: where the kernel declines, the free does the work.
        madvise(reinterpret_cast<void*>(first + offset), std::min(kSliceBytes, bytes - offset),
                MADV_DONTNEED);
    });
}

} // namespace zentavo::converter
