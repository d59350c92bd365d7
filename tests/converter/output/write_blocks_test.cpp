#include "converter/common/thread_engine.h"
#include "converter/output/write_blocks.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace zentavo::converter {
namespace {

constexpr std::size_t kRowBytes = 8;

// Row `row` packed: its number in every byte pair, so that a row written from
// a buffer the workers have already refilled shows.
void packNumber(int row, uint8_t* packed) {
    for (std::size_t i = 0; i < kRowBytes; i += 2) {
        packed[i] = static_cast<uint8_t>(row);
        packed[i + 1] = static_cast<uint8_t>(row >> 8);
    }
}

int rowNumber(const uint8_t* packed) {
    return packed[0] | packed[1] << 8;
}

// What the writing side saw, block by block.
struct WrittenBlocks {
    std::vector<int> firstRows;
    std::vector<int> rowsRead; // the packed row numbers, in file order
    int tooFarAhead = 0;       // blocks written while more than allowed were packed
    int offThread = 0;         // writes not on the calling thread
};

class BlockWriterTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { chooseWorkerCount(GetParam()); }
    void TearDown() override { chooseWorkerCount(0); }

    // Writes an image of `height` rows in blocks of `blockRows`, the write of
    // block `failingBlock` failing with ENOSPC (-1: none fails).
    bool write(int height, int blockRows, WrittenBlocks& seen, int failingBlock = -1) {
        std::atomic<int> packedRows{0};
        const std::thread::id caller = std::this_thread::get_id();
        BlockWriter blocks(height, kRowBytes, blockRows);
        EXPECT_TRUE(blocks.hasMemory());
        return blocks.packAndWrite(
            [&](int row, uint8_t* packed) {
                packNumber(row, packed);
                packedRows.fetch_add(1);
            },
            [&](int firstRow, int rows, uint8_t* packed) {
                const int block = static_cast<int>(seen.firstRows.size());
                seen.firstRows.push_back(firstRow);
                seen.offThread += std::this_thread::get_id() != caller;
                seen.tooFarAhead += packedRows.load() > (block + kBlocksInFlight) * blockRows;
                for (int row = 0; row < rows; ++row)
                    seen.rowsRead.push_back(rowNumber(packed + row * kRowBytes));
                if (block == failingBlock) {
                    errno = ENOSPC;
                    return false;
                }
                return true;
            });
    }
};

// Blocks go out in order, each row once and from its own block, on the
// calling thread, with the workers never more than a few blocks ahead: one
// block, several with a short last one, and many more than are in flight.
TEST_P(BlockWriterTest, EveryRowIsWrittenOnceInOrder) {
    const struct {
        int height, blockRows;
    } cases[] = {{5, 16}, {16, 16}, {37, 10}, {1000, 7}, {3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " rows in blocks of " << c.blockRows);
        WrittenBlocks seen;
        ASSERT_TRUE(write(c.height, c.blockRows, seen));
        ASSERT_EQ(static_cast<int>(seen.rowsRead.size()), c.height);
        for (int row = 0; row < c.height; ++row)
            ASSERT_EQ(seen.rowsRead[row], row) << "row " << row;
        for (std::size_t block = 0; block < seen.firstRows.size(); ++block)
            EXPECT_EQ(seen.firstRows[block], static_cast<int>(block) * c.blockRows);
        EXPECT_EQ(seen.offThread, 0);
        EXPECT_EQ(seen.tooFarAhead, 0);
    }
}

// A failed write in the middle is the last: nothing after it is written, the
// failure and its errno reach the caller, and the workers stop (no hang).
TEST_P(BlockWriterTest, AFailedWriteStopsTheRest) {
    for (const int failing : {0, 1, 20, 142}) {
        SCOPED_TRACE(testing::Message() << "failing block " << failing);
        WrittenBlocks seen;
        errno = 0;
        EXPECT_FALSE(write(1000, 7, seen, failing));
        EXPECT_EQ(errno, ENOSPC);
        EXPECT_EQ(static_cast<int>(seen.firstRows.size()), failing + 1);
        EXPECT_EQ(seen.tooFarAhead, 0);
    }
}

// One worker packs and writes in turn; several overlap the two.
INSTANTIATE_TEST_SUITE_P(Workers, BlockWriterTest, ::testing::Values(1, 4));

} // namespace
} // namespace zentavo::converter
