// Raw files through the whole converter: the main dialog's info pass
// (identification, thumbnail, info text), then the conversion the plug-in
// asks for (unpacking, LibRaw's stages and ours, the DNG, TIFF or thumbnail
// writer). The input is a header of kHeaderSize bytes, then the raw file:
//   0     bit 0 DNG output, bits 1-2 Bayer quality, bit 3 three-pass X-Trans,
//         bit 4 neutral look, bit 5 a raw correction for the camera,
//         bits 6-7 worker threads - 1
//   1, 2  options from kOptionTable, one each
//   3     the correction's bad-colour fix (% 15 - 1) and four-colour switch (bit 7)
//   4-7   the correction's crop margins: top, left, right, bottom
// Files declaring a sensor larger than kPixelLimit are only identified, so
// that each input stays quick.
#include "converter/common/thread_engine.h"
#include "converter/pipeline/converter.h"
#include "converter/pipeline/hooks.h"
#include "converter/pipeline/info_text.h"
#include "fuzz_support.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>

using namespace zentavo;
using namespace zentavo::converter;

namespace {

constexpr size_t kHeaderSize = 8;
constexpr long long kPixelLimit = 640 * 640;

// The plug-in's two option strings, and letters a command line may add.
const char* const kOptionTable[] = {
    "dcraw.exe -w -o 1 -6 -T ",
    "dcraw.exe -e ",
    "dcraw.exe -4 -f -a -o 2 -6 -T ",
    "dcraw.exe -o 0 -6 -T ",
    "dcraw.exe -o 3 ",
    "dcraw.exe -o 4 -4 ",
    "dcraw.exe -o 5 -6 -T ",
    "dcraw.exe -h ",
    "dcraw.exe -q 0 ",
    "dcraw.exe -q 1 ",
    "dcraw.exe -q 2 ",
    "dcraw.exe -q 3 ",
    "dcraw.exe -H 1 ",
    "dcraw.exe -H 2 ",
    "dcraw.exe -H 5 ",
    "dcraw.exe -m 3 ",
    "dcraw.exe -M ",
    "dcraw.exe +M ",
    "dcraw.exe -d ",
    "dcraw.exe -D ",
    "dcraw.exe -E ",
    "dcraw.exe -j ",
    "dcraw.exe -W -b 4 ",
    "dcraw.exe -k 0 -S 1000 ",
    "dcraw.exe -t 90 ",
    "dcraw.exe -t 5 ",
    "dcraw.exe -n 200 ",
    "dcraw.exe -C 1.002 0.998 ",
    "dcraw.exe -g 2.4 12.9 ",
    "dcraw.exe -r 2 1 1.5 1 ",
    "dcraw.exe -A 2 2 16 16 ",
    "dcraw.exe -s 1 ",
};
constexpr size_t kOptionCount = std::size(kOptionTable);

struct Correction {
    int badColorFix;
    int margins[4];
    int fourColor;
};
Correction correction;

bool lookUpCorrection(const char*, const char*, int* badColorFix, int margins[4], int* fourColor) {
    *badColorFix = correction.badColorFix;
    std::copy(correction.margins, correction.margins + 4, margins);
    *fourColor = correction.fourColor;
    return true;
}

// The second option's letters after the first option's.
std::string optionString(uint8_t first, uint8_t second) {
    std::string text = kOptionTable[first % kOptionCount];
    const std::string more = kOptionTable[second % kOptionCount];
    return text + more.substr(more.find(' ') + 1);
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool folderHasOutput(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && entry.file_size(error) > 0)
            return true;
    return false;
}

void runInfoPass(const char* rawPath) {
    char info[256], thumbPath[260];
    zentavoConverterGetInfo(rawPath, info, thumbPath);
    FUZZ_CHECK(std::memchr(info, '\0', sizeof info) && std::memchr(thumbPath, '\0', sizeof thumbPath));
    FUZZ_CHECK(thumbPath[0] == '\0' || fileExists(thumbPath));
}

bool smallEnough() {
    const libraw_data_t& data = lastIdentification();
    const long long pixels = (long long)data.sizes.raw_width * data.sizes.raw_height;
    return data.idata.raw_count > 0 && pixels > 0 && pixels <= kPixelLimit;
}

void scratchTempFolder(char* folder) {
    std::snprintf(folder, 512, "%s", fuzz::scratchFolder().c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::keepInitialConverterState();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderSize)
        return 0;
    fuzz::restoreInitialConverterState();
    fuzz::clearScratchFolder();
    setTempFolderLookup(scratchTempFolder);
    const uint8_t choices = data[0];
    overrideProcessorCountForTesting(1 + (choices >> 6));
    correction = {data[3] % 15 - 1, {data[4], data[5], data[6], data[7]}, data[3] >> 7};
    if (choices & 0x20)
        setRawCorrectionLookup(lookUpCorrection);

    const std::string rawPath =
        fuzz::writeScratchFile("input.raw", data + kHeaderSize, size - kHeaderSize);
    runInfoPass(rawPath.c_str());
    if (!smallEnough())
        return 0;

    const std::string outputFolder = fuzz::scratchFolder() + "out/";
    std::filesystem::create_directories(outputFolder);
    std::string options = optionString(data[1], data[2]);
    const bool converted = zentavoConverter(options.data(), rawPath.c_str(), outputFolder.c_str(),
                                            (choices >> 4) & 1, choices & 1, (choices >> 3) & 1,
                                            (choices >> 1) & 3) != 0;
    FUZZ_CHECK(!converted || folderHasOutput(outputFolder));
    return 0;
}
