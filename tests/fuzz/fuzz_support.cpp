/*
 * Holds what the harnesses share between inputs: one scratch folder and one snapshot of the
 * converter's globals. The folder is created when its path is first asked for, and the file
 * helpers go through that path. keepInitialConverterState fills the snapshot and
 * restoreInitialConverterState copies it back, so the first must run before the second.
 */
#include "fuzz_support.h"

#include "converter/pipeline/converter_state.h"
#include "converter/pipeline/hooks.h"
#include "converter/pipeline/info_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace zentavo::fuzz {

namespace {

// The folder, removed with everything in it when the process exits.
class ScratchFolder {
  public:
    ScratchFolder() {
        namespace fs = std::filesystem;
        std::error_code error;
        const char* tmp = std::getenv("TMPDIR");
        // The error_code overload makes a missing /dev/shm count as no instead of throwing; an
        // empty TMPDIR is passed over like an unset one.
        const fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm")
                              : tmp && tmp[0]                     ? fs::path(tmp)
                                                                  : fs::path("/tmp");
        std::string pattern = (base / "zentavo-fuzz-XXXXXX").string();
        // mkdtemp writes the name it chose over the XXXXXX in pattern.
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        // The slash lets callers append a file name directly.
        path_ = pattern + "/";
    }
    ~ScratchFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

struct ConverterState {
    converter::ProcessingOptions options;
    int neutralLook, outputDNG, highXTrans, bayerQuality;
};
std::optional<ConverterState> initialState;

} // namespace

const std::string& scratchFolder() {
    static const ScratchFolder folder;
    return folder.path();
}

// An existing file is replaced. A name with subfolders needs them created first, as the stream
// makes no folders.
std::string writeScratchFile(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = scratchFolder() + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (!out) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

void clearScratchFolder() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(scratchFolder(), error))
        std::filesystem::remove_all(entry.path(), error);
}

void keepInitialConverterState() {
    using namespace converter;
    initialState = ConverterState{options, zentavo_neutralLook, zentavo_outputDNG,
                                  zentavo_HighXTrans, zentavo_BayerQuality};
}

void restoreInitialConverterState() {
    using namespace converter;
    if (!initialState)
        propertyFailed("keepInitialConverterState was not called");
    options = initialState->options;
    zentavo_neutralLook = initialState->neutralLook;
    zentavo_outputDNG = initialState->outputDNG;
    zentavo_HighXTrans = initialState->highXTrans;
    zentavo_BayerQuality = initialState->bayerQuality;
    // From here on nothing comes from the snapshot: these start each input empty, zero or unset.
    zentavo_outputPath[0] = '\0';
    xmpFile[0] = '\0';
    resetRawCorrection();
    setRawCorrectionLookup(nullptr);
    bGetInfo = 0;
    imageInfo[0] = '\0';
    thumbFile[0] = '\0';
}

std::string InputReader::text(size_t limit) {
    std::string result;
    // A NUL is consumed but not kept. Reaching the limit leaves the next byte unread: with limit
    // 2, "ab" and a NUL give "ab", and the following read starts at that NUL.
    while (used_ < size_ && result.size() < limit) {
        const char c = char(data_[used_++]);
        if (c == '\0')
            break;
        result += c;
    }
    return result;
}

void propertyFailed(const char* what) {
    std::fprintf(stderr, "property does not hold: %s\n", what);
    std::abort();
}

} // namespace zentavo::fuzz
