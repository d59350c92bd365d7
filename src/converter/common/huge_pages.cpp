#include "converter/common/huge_pages.h"

#include <cstdint>
#include <sys/mman.h>

namespace zentavo::converter {

namespace {
constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
}

void adviseHugePages(void* start, size_t bytes) {
    const auto first = (reinterpret_cast<uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(kHugePage - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

} // namespace zentavo::converter
