// The automation plug-ins' messages in English and German; the table in use
// is chosen once, when the host is found to run in German.
#pragma once

namespace zentavo::automation {

enum class AutoText {
    WelcomePhotoshop,
    WelcomeElements,
    ElementsTooOld,
    PhotoshopTooOld,
    CameraRawMissing,
    NoImageLayer,
    ConvertTo8Bits,
    ConvertTo16Bits,
    RasterizeSmartObject,
    OpenAnImage, // with ErrorTitle, when no document is open
    ErrorTitle,
    Count
};

// The table in use: dialogMessageAutoEN until useGermanAutoMessages.
extern const char* const* dialogMessageAuto;
extern const char* const dialogMessageAutoEN[];
extern const char* const dialogMessageAutoDE[];

void useGermanAutoMessages();
const char* autoText(AutoText text);

} // namespace zentavo::automation
