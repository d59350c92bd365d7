// Calling the Camera Raw stand-in's EntryFM directly, as a host would, and
// keeping the image it delivers.
#pragma once

#include "sdk/plugin_sdk.h"

#include <filesystem>
#include <string>
#include <vector>

namespace zentavo::test {

struct Delivered {
    int width = 0, height = 0, planes = 0, depth = 0;
    std::vector<uint16_t> samples; // 8-bit samples widened, interleaved
    int rowsDelivered = 0;
    uint16_t at(int x, int y, int c) const { return samples[(size_t(y) * width + x) * planes + c]; }
};

class CameraRawDriver {
  public:
    explicit CameraRawDriver(const std::filesystem::path& binary);
    bool loaded() const { return entry_ != nullptr; }

    int16_t filter(const std::filesystem::path& file);
    // Selectors 1, 2, 3, 4 for one file; stops at the first non-zero result.
    int16_t open(const std::filesystem::path& file, Delivered& image, bool silent = false,
                 bool smart = false, bool* openedAsSmartObject = nullptr);
    // Selector 23; the flags Camera Raw set.
    int16_t openSeveral(const std::vector<std::filesystem::path>& files,
                        std::vector<int32_t>& flags);
    int16_t call(int16_t selector, FormatRecord& record);

  private:
    FormatEntry entry_ = nullptr;
    intptr_t data_ = 0;
};

} // namespace zentavo::test
