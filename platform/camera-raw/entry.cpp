// The Camera Raw stand-in's entry: the host's format calls for the files
// Camera Raw reads (DNG, camera raw files of the listed cameras, TIFF, JPEG,
// flat PSD). Each call is logged on standard error as
//   camera-raw: selector N file "NAME" result R
// or, for the about call and a call without a record,
//   camera-raw: selector N without a format record result 0
#include "dialog.h"
#include "image_file.h"
#include "os/file_refs.h"
#include "sdk/plugin_sdk.h"
#include "sidecar.h"
#include "supported_cameras.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace zentavo::cameraraw {

namespace {

// Images go to the host in strips of this many rows, the last one shorter: 600 rows are sent as
// 256, 256 and 88.
constexpr int32_t kRowsPerStrip = 256;

// Files the user opened from the multi-file dialog: their read calls show
// no dialog of their own.
std::set<std::string> confirmedInBatch;

// A null reference or a failed lookup gives an empty path, which identifyFile then reports as
// unreadable because it names no regular file.
std::string pathOf(const FSRef* ref) {
    if (!ref)
        return {};
    uint8_t buffer[4096];
    if (FSRefMakePath(ref, buffer, sizeof buffer) != 0)
        return {};
    return reinterpret_cast<const char*>(buffer);
}

// A record without descriptor parameters counts as not silent, so its dialogs are shown.
bool isSilent(const FormatRecord* record) {
    return record->descriptorParameters && record->descriptorParameters->playInfo == kPlaySilent;
}

// Only camera raw files depend on the camera list; DNG, TIFF, JPEG and PSD files pass whatever
// camera made them.
bool canRead(const FileInfo& info) {
    return info.kind != FileKind::Unreadable &&
           (info.kind != FileKind::CameraRaw || bundleCameras().contains(info.camera));
}

// A failed save is logged and nothing more: the image has already been delivered or the batch
// accepted, and the call still succeeds.
void saveAfterOk(const fs::path& path, const Settings& settings) {
    std::string error;
    if (!saveSettings(path, settings, error))
        std::fprintf(stderr, "camera-raw: settings not saved: %s\n", error.c_str());
}

// The size, planes and depth go into the record before the first strip, since the callback
// receives that record. The row pointers lead into the image, which readStart destroys when it
// returns, so they hold only during the callback.
OSErr deliver(FormatRecord* record, const Image& image) {
    record->image.width = image.width;
    record->image.height = image.height;
    record->image.planes = int16_t(image.planes);
    record->image.depth = int16_t(image.depth);
    if (!record->image.deliverRows)
        return kPluginCannotOpen;
    for (int32_t top = 0; top < image.height; top += kRowsPerStrip) {
        const int32_t rows = std::min(kRowsPerStrip, image.height - top);
        if (record->image.deliverRows(record, top, rows, image.row(top), image.rowBytes()) !=
            kSPNoError)
            return kPluginCannotOpen;
    }
    return noErr;
}

// Does the whole read in one call: identify the file, load its settings, ask the user, render,
// deliver, and save the settings last. Cancelling leaves before anything is decoded or saved.
OSErr readStart(FormatRecord* record) {
    const fs::path path = pathOf(record->fileRef);
    const FileInfo info = identifyFile(path);
    if (!canRead(info))
        return kCameraRawCannotRead;
    Settings settings = readSettings(path);
    const bool confirmed = confirmedInBatch.count(path.string()) > 0;
    // A file accepted in the multi-file dialog is not asked about again, and a silent call never
    // asks.
    const bool showDialog = !isSilent(record) && !confirmed;
    if (showDialog) {
        const SingleAnswer answer = askSingleFile(path.filename().string());
        if (!answer.accepted)
            return userCanceledErr;
        // An exposure from the dialog replaces the stored one; without it the stored value stays.
        if (answer.exposure)
            settings.exposure = *answer.exposure;
        if (answer.openAsSmartObject)
            record->openAsSmartObject = 1;
    }
    std::string error;
    const auto image = openImage(path, info.kind, settings, error);
    if (!image) {
        std::fprintf(stderr, "camera-raw: %s: %s\n", path.c_str(), error.c_str());
        return kPluginCannotOpen;
    }
    const OSErr result = deliver(record, *image);
    // Settings are saved only when the user saw this dialog and every strip was delivered. Files
    // confirmed in the multi-file dialog had theirs saved there.
    if (result == noErr && showDialog)
        saveAfterOk(path, settings);
    return result;
}

OSErr openSeveral(FormatRecord* record) {
    // Zero files are accepted even with null arrays. A negative count has to stop here, because
    // the conversion to size_t below would make it huge.
    if (record->fileCount < 0 ||
        (record->fileCount > 0 && (!record->fileRef || !record->openFlags)))
        return kPluginCannotOpen;
    const size_t count = size_t(record->fileCount);
    // Emptied before the dialog, so that cancelling leaves no file confirmed from an earlier
    // batch.
    confirmedInBatch.clear();
    std::vector<int32_t> flags(count, 1);
    if (!isSilent(record)) {
        const auto answer = askSeveralFiles(count);
        if (!answer)
            return userCanceledErr;
        flags = *answer;
    }
    // The flags always number exactly count, from the default or from askSeveralFiles, so the
    // index stays in range.
    for (size_t k = 0; k < count; ++k) {
        record->openFlags[k] = flags[k];
        if (!flags[k])
            continue;
        const std::string path = pathOf(&record->fileRef[k]);
        confirmedInBatch.insert(path);
        if (!isSilent(record))
            saveAfterOk(path, readSettings(path));
    }
    return noErr;
}

OSErr handle(int16_t selector, FormatRecord* record) {
    switch (selector) {
    case kSelectorFilterFile:
        return canRead(identifyFile(pathOf(record->fileRef))) ? noErr : kCameraRawCannotRead;
    case kSelectorReadStart:
        return readStart(record);
    case kSelectorReadFinish:
        // The confirmation lasts for one read: when the same file is opened again later, its own
        // dialog appears.
        confirmedInBatch.erase(pathOf(record->fileRef));
        return noErr;
    case kSelectorMultiOpen:
        return openSeveral(record);
    default: // read prepare, read continue (everything came at read start), 24 to 26
        return noErr;
    }
}

} // namespace

} // namespace zentavo::cameraraw

ZENTAVO_EXPORT void EntryFM(int16_t selector, void* recordPointer, intptr_t* /*data*/,
                            int16_t* result) {
    using namespace zentavo::cameraraw;
    // Without a place for the result the call does nothing and logs nothing.
    if (!result)
        return;
    // On the about call the record pointer is not looked at, so this test must come before the
    // cast.
    if (selector == kSelectorAbout || !recordPointer) {
        *result = noErr;
        std::fprintf(stderr, "camera-raw: selector %d without a format record result 0\n",
                     selector);
        std::fflush(stderr);
        return;
    }
    auto* record = static_cast<FormatRecord*>(recordPointer);
    *result = handle(selector, record);
    // In a multi-file call this is the first file of the array; a null reference is logged as an
    // empty name.
    const std::string path = pathOf(record->fileRef);
    std::fprintf(stderr, "camera-raw: selector %d file \"%s\" result %d\n", selector,
                 fs::path(path).filename().c_str(), *result);
    std::fflush(stderr);
}
