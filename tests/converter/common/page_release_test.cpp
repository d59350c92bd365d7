#include "converter/common/page_release.h"
#include "converter/common/thread_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace zentavo::converter {
namespace {

constexpr unsigned char kFill = 0xab;

unsigned char* filledBlock(std::size_t bytes) {
    auto* block = static_cast<unsigned char*>(std::malloc(bytes));
    if (block)
        std::memset(block, kFill, bytes);
    return block;
}

// Offsets within `bytes` of `block` that are bytes of its own whole pages.
std::pair<std::size_t, std::size_t> wholePages(const unsigned char* block, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + bytes) & ~(page - 1);
    return {first - start, end - start};
}

std::size_t countOf(const unsigned char* from, const unsigned char* to, unsigned char value) {
    std::size_t count = 0;
    for (; from < to; ++from)
        count += *from == value;
    return count;
}

class PageReleaseTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { overrideProcessorCountForTesting(GetParam()); }
    void TearDown() override { overrideProcessorCountForTesting(0); }
};

// A large block's whole pages read as zeros afterwards; the block next to it
// keeps its bytes, and both can still be freed.
TEST_P(PageReleaseTest, ReleasesTheBlocksWholePagesAndNothingElse) {
    const std::size_t bytes = (std::size_t(40) << 20) + 12345;
    unsigned char* block = filledBlock(bytes);
    unsigned char* next = filledBlock(bytes);
    ASSERT_TRUE(block && next);

    returnPagesInParallel(block);

    const auto [first, end] = wholePages(block, bytes);
    ASSERT_LT(first, end);
    EXPECT_EQ(countOf(block + first, block + end, 0), end - first);
    EXPECT_EQ(countOf(next, next + bytes, kFill), bytes);
    std::free(block);
    std::free(next);
}

TEST_P(PageReleaseTest, LeavesSmallBlocksAndNullAlone) {
    const std::size_t bytes = std::size_t(1) << 20;
    unsigned char* block = filledBlock(bytes);
    ASSERT_TRUE(block);
    returnPagesInParallel(block);
    returnPagesInParallel(nullptr);
    EXPECT_EQ(countOf(block, block + bytes, kFill), bytes);
    std::free(block);
}

INSTANTIATE_TEST_SUITE_P(Workers, PageReleaseTest, ::testing::Values(1, 16));

} // namespace
} // namespace zentavo::converter
