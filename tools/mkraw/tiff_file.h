// An open libtiff handle that keeps libtiff's messages to itself, so that a
// failure can name libtiff's reason instead of printing it on the terminal.
#pragma once

#include <filesystem>
#include <string>
#include <tiffio.h>

namespace zentavo::mkraw {

class TiffFile {
  public:
    // mode "r" or "w"; throws Error with libtiff's reason when it cannot open.
    TiffFile(const std::filesystem::path& path, const char* mode);
    ~TiffFile();
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    TIFF* get() const { return tiff_; }
    // Throws Error("<what>: <libtiff's last message>") unless `ok`.
    void check(bool ok, const std::string& what) const;
    // Closes (flushing what is pending) and throws on failure.
    void close();

  private:
    static int onMessage(TIFF*, void* self, const char* module, const char* format, va_list args);

    std::filesystem::path path_;
    TIFF* tiff_ = nullptr;
    std::string lastError_;
};

} // namespace zentavo::mkraw
