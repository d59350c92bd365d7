// How the writers cut the image into blocks: rows are packed in parallel a
// block at a time and each block goes out in large writes, which keeps the
// system calls few. While one block is being written the workers pack the
// next ones, so that writing costs little more than the copy into the file;
// a few blocks in flight bound the extra memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zentavo::converter {

// About this many bytes of packed rows per block.
inline constexpr std::size_t kWriteBlockBytes = std::size_t(4) << 20;

// Rows a worker packs at a time.
inline constexpr int kPackRows = 4;

// Blocks packed or being written at the same time.
inline constexpr int kBlocksInFlight = 3;

// Rows of `rowBytes` bytes in one block of an image `height` rows high: at
// least one, at most all.
inline int rowsPerWriteBlock(std::size_t rowBytes, int height) {
    const std::size_t rows = kWriteBlockBytes / std::max<std::size_t>(rowBytes, 1);
    return static_cast<int>(std::clamp<std::size_t>(rows, 1, std::max(height, 1)));
}

// Packs image row `row` into `packed` (one row's bytes).
using PackRow = std::function<void(int row, uint8_t* packed)>;

// Writes `rows` packed rows, the first of them image row `firstRow`, one
// after the other at `packed`; false when the write failed.
using WriteBlock = std::function<bool(int firstRow, int rows, uint8_t* packed)>;

// The packed rows of one image, [0, height) of `rowBytes` bytes each, in
// blocks of `blockRows` rows (the last may be shorter). The workers pack the
// rows of a block in parallel and, when there are several, the next blocks
// while this one is written; every write happens on the calling thread, in
// order, so a file handle that allows one thread at a time is safe.
class BlockWriter {
public:
    // Takes the buffers: a few blocks where the workers can pack ahead, one
    // when they cannot or memory is short.
    BlockWriter(int height, std::size_t rowBytes, int blockRows);

    // False when not even one block fits in memory.
    bool hasMemory() const { return !buffers_.empty(); }

    // Packs and writes every block; false after a failed write, which is the
    // last one attempted, with errno as that write left it.
    bool packAndWrite(const PackRow& pack, const WriteBlock& write);

private:
    int blockCount() const;
    void packBlock(int block, const PackRow& pack);
    bool writeBlock(int block, const WriteBlock& write);
    bool packThenWrite(const PackRow& pack, const WriteBlock& write);
    bool packWhileWriting(const PackRow& pack, const WriteBlock& write);

    int height_;
    std::size_t rowBytes_;
    int blockRows_;
    std::vector<std::unique_ptr<uint8_t[]>> buffers_;
};

} // namespace zentavo::converter
