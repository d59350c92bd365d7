// State of the format plug-in that lives from call to call for the session.
#pragma once

#include <cstdint>
#include <string>

class Window_Progress;
struct FormatRecord;
struct FSRef;

namespace zentavo {

// Size of the file paths the plug-in keeps, with their NUL.
constexpr int32_t kFilePathSize = 260;

extern uint8_t iniDone;
// 1 when Camera Raw refused the file at the last filter-file call and the
// plug-in took it on for conversion.
extern int32_t CameraRawNotSupported;
// The raw file the main dialog shows; empty for the about box.
extern char currentRawFile[kFilePathSize];
extern Window_Progress* pProgressCtrl;
// Page the settings dialog opens on.
extern int32_t optionsTab;

// Carried from call to call through one open, or through a batch: the route
// of the file being opened (0 = none), the raw file being converted and the
// file Camera Raw is to read.
extern int32_t usedRawConverterStatic;
extern char filePath[kFilePathSize];
extern char filePathProcessed[kFilePathSize];

// The record's file as a path (kFilePathSize bytes); empty when the record
// has none or the path does not fit.
void recordPath(const FormatRecord* record, char* path);

// The path of file reference `ref` however long it is; empty when it has none.
std::string fullPathOf(const FSRef* ref);

// The record's file when its path is too long for the plug-in's buffers
// (kFilePathSize bytes with the NUL); empty otherwise.
std::string tooLongRecordPath(const FormatRecord* record);

// The record's file is a picture Camera Raw opens as it is (TIFF, JPEG, PSD, PNG).
bool isNonRawFile(const FormatRecord* record);

} // namespace zentavo
