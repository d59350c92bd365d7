#include "converter/output/write_blocks.h"

#include "converter/common/parallel_rows.h"
#include "converter/common/thread_engine.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace zentavo::converter {

namespace {

// Hands blocks from the thread that packs them to the one that writes them,
// and their buffers back once written.
class BlockHandOver {
public:
    explicit BlockHandOver(int buffers) : buffers_(buffers) {}

    // Waits until `block` has a buffer of its own; false once writing stopped.
    bool waitForBuffer(int block) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || block - written_ < buffers_; });
        return !stopped_;
    }

    void packed(int block) { update(packed_, block + 1); }
    void written(int block) { update(written_, block + 1); }

    void waitUntilPacked(int block) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return packed_ > block; });
    }

    // No further block will be written: the packing thread stops.
    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

private:
    void update(int& count, int value) {
        std::lock_guard lock(mutex_);
        count = value;
        changed_.notify_all();
    }

    const int buffers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int packed_ = 0;
    int written_ = 0;
    bool stopped_ = false;
};

} // namespace

BlockWriter::BlockWriter(int height, std::size_t rowBytes, int blockRows)
    : height_(std::max(height, 0)), rowBytes_(rowBytes), blockRows_(std::max(blockRows, 1)) {
    // With one worker, or one block, there is nothing to overlap.
    const bool overlap = blockCount() > 1 && workerCount() > 1;
    const int wanted = overlap ? std::min(kBlocksInFlight, blockCount()) : 1;
    while (static_cast<int>(buffers_.size()) < wanted) {
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[rowBytes_ * blockRows_]);
        if (!buffer)
            break;
        buffers_.push_back(std::move(buffer));
    }
}

bool BlockWriter::packAndWrite(const PackRow& pack, const WriteBlock& write) {
    return buffers_.size() > 1 ? packWhileWriting(pack, write) : packThenWrite(pack, write);
}

int BlockWriter::blockCount() const {
    return (height_ + blockRows_ - 1) / blockRows_;
}

void BlockWriter::packBlock(int block, const PackRow& pack) {
    const int first = block * blockRows_;
    uint8_t* packed = buffers_[block % buffers_.size()].get();
    parallelRows(std::min(blockRows_, height_ - first), kPackRows, [&](int begin, int end, int) {
        for (int row = begin; row < end; ++row)
            pack(first + row, packed + row * rowBytes_);
    });
}

bool BlockWriter::writeBlock(int block, const WriteBlock& write) {
    const int first = block * blockRows_;
    return write(first, std::min(blockRows_, height_ - first),
                 buffers_[block % buffers_.size()].get());
}

bool BlockWriter::packThenWrite(const PackRow& pack, const WriteBlock& write) {
    for (int block = 0; block < blockCount(); ++block) {
        packBlock(block, pack);
        if (!writeBlock(block, write))
            return false;
    }
    return true;
}

// One thread packs the blocks ahead, on all workers, while this one writes
// them.
bool BlockWriter::packWhileWriting(const PackRow& pack, const WriteBlock& write) {
    BlockHandOver handOver(static_cast<int>(buffers_.size()));
    std::thread packer;
    try {
        packer = std::thread([&] {
            for (int block = 0; block < blockCount() && handOver.waitForBuffer(block); ++block) {
                packBlock(block, pack);
                handOver.packed(block);
            }
        });
    } catch (const std::system_error&) {
        return packThenWrite(pack, write);
    }
    bool written = true;
    int reason = 0;
    for (int block = 0; written && block < blockCount(); ++block) {
        handOver.waitUntilPacked(block);
        written = writeBlock(block, write);
        reason = errno;
        handOver.written(block);
    }
    handOver.stop();
    packer.join();
    errno = reason; // as the last write left it, for the caller to report
    return written;
}

} // namespace zentavo::converter
