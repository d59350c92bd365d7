/*
 * Wraps a libtiff handle so that failures surface as an Error with the path and reason. libtiff's
 * errors reach onMessage, which keeps the latest text in lastError_ for the constructor and check
 * to append.
 */
#include "tiff_file.h"

#include "mkraw/mkraw.h"

#include <cstdarg>
#include <cstdio>

namespace zentavo::mkraw {

TiffFile::TiffFile(const std::filesystem::path& path, const char* mode) : path_(path) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, &TiffFile::onMessage, this);
    // The null user pointer is how onMessage tells a warning from an error.
    TIFFOpenOptionsSetWarningHandlerExtR(options, &TiffFile::onMessage, nullptr);
    tiff_ = TIFFOpenExt(path.c_str(), mode, options);
    TIFFOpenOptionsFree(options);
    if (!tiff_)
        throw Error("cannot open " + path.string() +
                    (lastError_.empty() ? std::string() : ": " + lastError_));
}

TiffFile::~TiffFile() {
    if (tiff_)
        TIFFClose(tiff_);
}

int TiffFile::onMessage(TIFF*, void* self, const char*, const char* format, va_list args) {
    if (self) {
        char message[512];
        std::vsnprintf(message, sizeof message, format, args);
        static_cast<TiffFile*>(self)->lastError_ = message;
    }
    return 1; // handled: warnings are dropped, errors kept for the exception
}

void TiffFile::check(bool ok, const std::string& what) const {
    if (!ok)
        throw Error(path_.string() + ": " + what +
                    (lastError_.empty() ? std::string() : ": " + lastError_));
}

void TiffFile::close() {
    TIFF* tiff = tiff_;
    // Cleared before check can throw, so the destructor does not close the handle again.
    tiff_ = nullptr;
    // TIFFClose returns nothing, so a separate flush tells whether the pending writes succeeded.
    const bool flushed = TIFFFlush(tiff) == 1;
    TIFFClose(tiff);
    check(flushed, "cannot finish writing");
}

} // namespace zentavo::mkraw
