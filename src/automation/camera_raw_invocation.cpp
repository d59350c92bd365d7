/*
 * Builds an open command for Camera Raw as nested action descriptors and plays it in the host. The
 * inner descriptor holds the Camera Raw options, the outer one the file, the options and the open
 * flags. Optional settings are left out entirely when the caller gives none.
 */
#include "automation/camera_raw_invocation.h"

#include "automation/host_actions.h"
#include "shared/host_identity.h"

#include <cstring>

namespace zentavo::automation {

namespace {

// Camera Raw's name for the format of the file, by its extension (case
// matters); null for any other, DNG among them, which Camera Raw reads as raw.
const char* formatOfExtension(const char* path) {
    // Searches the whole path, so a dot in a folder name counts when the file has none:
    // "/a.b/file" yields ".b/file", which matches no entry.
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return nullptr;
    struct Format {
        const char* extension;
        const char* format;
    };
    constexpr Format kFormats[] = {{".tif", "TIFF"}, {".tiff", "TIFF"}, {".psd", "PSD"},
                                   {".jpg", "JPEG"}, {".jpeg", "JPEG"}, {".jpe", "JPEG"}};
    for (const Format& known : kFormats)
        if (std::strcmp(dot, known.extension) == 0)
            return known.format;
    return nullptr;
}

} // namespace

int32_t openWithCameraRaw(const char* path, int32_t bitDepth, bool asSmartObject, int32_t option,
                          double exposure) {
    const ActionDescriptorSuite& descriptors = descriptorSuite();
    const Descriptor command = makeDescriptor();
    Alias alias;
    if (path) {
        alias = makeAlias(path);
        descriptors.PutAlias(command.get(), fourCC("null"), alias.get());
    }
    const Descriptor options = makeDescriptor();
    if (path)
        if (const char* format = formatOfExtension(path))
            descriptors.PutString(options.get(), fourCC("CMod"), format);
    // kNoExposure is a marker for "not given", hence the exact comparison; the key depends on the
    // host version, changing at 11.
    if (exposure != kNoExposure)
        descriptors.PutFloat(options.get(), hostVersion >= 11 ? fourCC("Ex12") : fourCC("Exps"),
                             exposure);
    // Zero sends no depth at all; 8 selects "BD8 ", and every other non-zero value "BD16".
    if (bitDepth != 0) {
        descriptors.PutEnumerated(options.get(), fourCC("Sett"), fourCC("Sett"), fourCC("Img "));
        descriptors.PutEnumerated(options.get(), fourCC("BtDp"), fourCC("BtDp"),
                                  bitDepth == 8 ? fourCC("BD8 ") : fourCC("BD16"));
    }
    descriptors.PutObject(command.get(), fourCC("As  "), typeId("Adobe Camera Raw"),
                          options.get());
    if (asSmartObject)
        descriptors.PutBoolean(command.get(), typeId("smartObject"), true);
    descriptors.PutBoolean(command.get(), typeId("overrideOpen"), true);
    Descriptor result;
    const SPErr status = play(fourCC("Opn "), command.get(), option, &result);
    // Success also needs a result descriptor: a play without error that returns none still gives
    // 1, and the host's error code is not passed on.
    return status == kSPNoError && result ? 0 : 1;
}

} // namespace zentavo::automation
