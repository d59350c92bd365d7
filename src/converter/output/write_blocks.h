// How the writers cut the image into blocks: rows are packed in parallel a
// block at a time and each block goes out in large writes, which keeps the
// extra memory to one block and the system calls few.
#pragma once

#include <algorithm>
#include <cstddef>

namespace zentavo::converter {

// About this many bytes of packed rows per block.
inline constexpr std::size_t kWriteBlockBytes = std::size_t(8) << 20;

// Rows a worker packs at a time.
inline constexpr int kPackRows = 4;

// Rows of `rowBytes` bytes in one block of an image `height` rows high: at
// least one, at most all.
inline int rowsPerWriteBlock(std::size_t rowBytes, int height) {
    const std::size_t rows = kWriteBlockBytes / std::max<std::size_t>(rowBytes, 1);
    return static_cast<int>(std::clamp<std::size_t>(rows, 1, std::max(height, 1)));
}

} // namespace zentavo::converter
