// The format plug-in's user texts in English and German, chosen once per
// session, and the abbreviations of the converter routes.
#pragma once

#include <cstdint>

namespace zentavo {

constexpr int kMessageCount = 18;

enum MessageIndex : int {
    kMsgDialogAgain = 0,
    kMsgDngMissing = 2,
    kMsgDngTooOld = 3,
    kMsgUnableToConvert = 4,
    kMsgCameraRawError = 5,
    kMsgKeepConverted = 6,
    kMsgConverting = 8,
    kMsgOpening = 10,
    kMsgAnalyzing = 11,
    kMsgSwitchOffQuestion = 12,
    kMsgSwitchOffTitle = 13,
    kMsgAfterDownload = 14,
    kMsgTiffPhotoshop = 16,
    kMsgTiffElements = 17,
};

// The table in use: English at load, German once useGermanMessages ran.
extern const char* const* dialogMessage;
void useGermanMessages();
void useEnglishMessages();

// Entry `index` of the table in use; "" for an index outside it.
const char* message(int index);

// Texts that tell the user why a file could not be converted, beyond the
// catalogue above, in the same language.
enum NoticeIndex : int {
    kNoticeNotConverted = 0, // file name, reason
    kNoticePreviewOnly,      // file name, reason
    kReasonUnreadable,
    kReasonDiskFull,       // folder
    kReasonFolderReadOnly, // folder
    kReasonPathTooLong,
    kNoticeCount
};
const char* notice(int index);

// "ACR", "ADC", "ZVC", "JPX" for routes 0 to 3; any other number, as a
// hand-edited settings file may hold, gives "ACR".
const char* converterAbbreviation(int32_t converter);

// The route's name in words for one of those abbreviations ("ZVC" gives
// "Zentavo Converter"); null for any other text.
const char* converterNameOfAbbreviation(const char* abbreviation);

} // namespace zentavo
