// Small synthetic images for the writer tests, the outside readers the
// tests check our files with, and a reader for TIFF directories.
#pragma once

#include "converter/output/output_image.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zentavo::converter::test {

// An image whose every sample differs from its neighbours, so that a lost,
// shifted or swapped sample shows.
class SyntheticImage {
  public:
    SyntheticImage(int width, int height);
    const uint16_t (*pixels() const)[4] { return pixels_.get(); }
    uint16_t sample(int row, int col, int channel) const {
        return pixels_[static_cast<std::size_t>(row) * width_ + col][channel];
    }
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    int width_;
    int height_;
    std::unique_ptr<uint16_t[][4]> pixels_;
};

// While it lives, files of this process may not grow beyond `bytes`: writes
// past that fail with EFBIG (the signal the kernel would send is ignored).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; }

  private:
    std::uint64_t original_ = 0;
    bool active_ = false;
};

// Runs a shell command; its standard output and error, and its exit status.
struct CommandResult {
    int status = -1;
    std::string output;
};
CommandResult runCommand(const std::string& command);

// Whether a program is on the search path.
bool haveProgram(const char* name);

std::string quoted(const std::filesystem::path& path);

// One directory entry as stored: the value field's four bytes as a
// little-endian word.
struct TiffEntry {
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0;
};
struct TiffDirectory {
    std::map<uint16_t, TiffEntry> entries;
    std::vector<uint16_t> order; // tags as stored
    uint32_t next = 0;           // the next-directory word
};

uint16_t read16(const std::vector<uint8_t>& bytes, std::size_t offset);
uint32_t read32(const std::vector<uint8_t>& bytes, std::size_t offset);
TiffDirectory readDirectory(const std::vector<uint8_t>& bytes, std::size_t offset);
std::string readText(const std::vector<uint8_t>& bytes, std::size_t offset);
std::vector<uint8_t> readFileBytes(const std::filesystem::path& path);

} // namespace zentavo::converter::test
