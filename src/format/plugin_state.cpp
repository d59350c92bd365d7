/*
 * Holds the state that the plug-in's calls share and turns file references into paths. recordPath
 * fills a fixed buffer of kFilePathSize bytes, while fullPathOf has room for 4096, which lets
 * tooLongRecordPath name a file the fixed buffers cannot hold.
 */
#include "format/plugin_state.h"

#include "os/file_refs.h"
#include "sdk/plugin_sdk.h"
#include "shared/text_helpers.h"

#include <cstring>

namespace zentavo {

uint8_t iniDone = 0;
int32_t CameraRawNotSupported = 0;
char currentRawFile[kFilePathSize] = {};
Window_Progress* pProgressCtrl = nullptr;
int32_t optionsTab = 0;
int32_t usedRawConverterStatic = 0;
char filePath[kFilePathSize] = {};
char filePathProcessed[kFilePathSize] = {};

void recordPath(const FormatRecord* record, char* path) {
    path[0] = 0;
    if (record && record->fileRef)
        FSRefMakePath(record->fileRef, reinterpret_cast<uint8_t*>(path), kFilePathSize);
}

std::string fullPathOf(const FSRef* ref) {
    std::string path(4096, '\0');
    if (!ref || FSRefMakePath(ref, reinterpret_cast<uint8_t*>(path.data()), uint32_t(path.size())) != 0)
        return {};
    // Cuts the zero padding, so size() is the path's length in bytes.
    path.resize(std::strlen(path.c_str()));
    return path;
}

std::string tooLongRecordPath(const FormatRecord* record) {
    const std::string path = record ? fullPathOf(record->fileRef) : std::string();
    // Equal is already too long, as the terminating zero needs a byte.
    return path.size() >= size_t(kFilePathSize) ? path : std::string();
}

bool isNonRawFile(const FormatRecord* record) {
    char path[kFilePathSize];
    recordPath(record, path);
    toLowerCase(path);
    // Matching part of the path lets ".tif" cover ".tiff" and ".jpe" cover ".jpeg".
    for (const char* ending : {".tif", ".jpg", ".jpe", ".psd", ".png"})
        if (std::strstr(path, ending))
            return true;
    return false;
}

} // namespace zentavo
