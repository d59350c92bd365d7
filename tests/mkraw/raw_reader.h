// LibRaw opened on a file, for checking what mkraw wrote.
#pragma once

#include <filesystem>
#include <libraw/libraw.h>
#include <memory>

namespace zentavo::test {

class RawReader {
  public:
    // Opens and unpacks `path`; the test fails (fatally) if LibRaw refuses it.
    explicit RawReader(const std::filesystem::path& path);

    LibRaw& libraw() { return *libraw_; }
    const libraw_data_t& data() const { return libraw_->imgdata; }
    // Raw sample at a visible pixel.
    uint16_t sample(int x, int y) const;
    // Total black of a visible pixel as LibRaw sees it: common + channel + pattern part.
    unsigned blackAt(int x, int y);
    // Colour of a visible pixel, second green reported as green.
    int colorAt(int x, int y);
    bool opened() const { return opened_; }

  private:
    std::unique_ptr<LibRaw> libraw_ = std::make_unique<LibRaw>();
    bool opened_ = false;
};

} // namespace zentavo::test
