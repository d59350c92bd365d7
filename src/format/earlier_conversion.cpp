/*
 * Tries fixed names in order and returns the first usable file: six beside the raw file or in its
 * subfolders, then two in the cache folder claimed for it. Beside the raw file a TIFF must also
 * pass isOurTiff, while a DNG, or either kind in the cache, needs only to exist.
 */
#include "format/earlier_conversion.h"

#include "format/cache_claims.h"
#include "format/plugin_state.h"
#include "shared/file_helpers.h"
#include "shared/text_helpers.h"

#include <cstring>
#include <tiffio.h>

namespace zentavo {

namespace {

constexpr const char* kOurSoftware = "Zentavo";

bool isTiffName(const std::string& path) {
    return isEndedWithString(path, ".tiff") || isEndedWithString(path, ".tif");
}

// Libtiff's complaints about a file that is not one of ours mean nothing here.
void quietly(const char*, const char*, va_list) {}

} // namespace

bool isOurTiff(const char* path) {
    // Libtiff's handlers are global, so the previous ones are kept and put back before returning.
    const TIFFErrorHandler errors = TIFFSetErrorHandler(quietly);
    const TIFFErrorHandler warnings = TIFFSetWarningHandler(quietly);
    TIFF* tiff = TIFFOpen(path, "rm");
    const char* software = nullptr;
    // The text belongs to the open TIFF, so it is compared before TIFFClose. Only the start must
    // match, so a version may follow the name.
    const bool ours = tiff && TIFFGetField(tiff, TIFFTAG_SOFTWARE, &software) == 1 && software &&
                      std::strncmp(software, kOurSoftware, std::strlen(kOurSoftware)) == 0;
    if (tiff)
        TIFFClose(tiff);
    TIFFSetErrorHandler(errors);
    TIFFSetWarningHandler(warnings);
    return ours;
}

std::string earlierConvertedFile(const char* rawPath) {
    char rawFolder[kFilePathSize];
    if (std::strlen(rawPath) >= sizeof rawFolder)
        return {};
    std::strcpy(rawFolder, rawPath);
    retrieveFolder(rawFolder, nullptr);
    char name[kFilePathSize];
    retrieveFilenameNoExt(rawPath, name);
    // For "/p/a.cr2" the first two are "/p/a.dng" and "/p/dng/a.dng"; DNGs directly beside the raw
    // file win over TIFFs there.
    const std::string besideRaw[] = {
        std::string(rawFolder) + name + ".dng",       std::string(rawFolder) + "dng/" + name + ".dng",
        std::string(rawFolder) + name + ".tiff",      std::string(rawFolder) + name + ".tif",
        std::string(rawFolder) + "tiff/" + name + ".tiff", std::string(rawFolder) + "tiff/" + name + ".dng",
    };
    for (const std::string& candidate : besideRaw) {
        // A path of exactly kFilePathSize characters is skipped too, as it leaves no room for the
        // closing NUL.
        if (candidate.size() >= size_t(kFilePathSize) || !pathExists(candidate.c_str()))
            continue;
        if (!isTiffName(candidate) || isOurTiff(candidate.c_str()))
            return candidate;
    }
    const std::string cache = claimCacheFolder(rawPath);
    if (cache.empty())
        return {};
    for (const char* ending : {".dng", ".tiff"}) {
        const std::string candidate = cache + name + ending;
        if (candidate.size() < size_t(kFilePathSize) && pathExists(candidate.c_str()))
            return candidate;
    }
    return {};
}

} // namespace zentavo
