// The format plug-in's user choices: the per-open options edited in the main
// dialog, the conversion and cache settings edited in the settings dialog and
// the switch that turns the plug-in on or off. Process-wide, for the session.
//
// The values come from a settings file the user may have edited by hand and
// are kept exactly as read. Whoever uses a value to pick an entry of a table
// (a converter, a pop-up item, a colour space) goes through paramChoice or
// settingChoice, which never hand out an index outside the table.
#pragma once

#include <cstdint>

namespace zentavo {

constexpr int N_param = 8;
constexpr int N_setting = 23;

// 1 = on; only the byte 0 switches the plug-in off.
extern uint8_t zentavoActive;
extern int32_t param[N_param];
extern int32_t setting[N_setting];
extern const int32_t settingDefaults[N_setting];

// Names of the entries, for readable call sites.
enum ParamIndex : int {
    kParamConverter = 0,
    kParamShowCameraRawDialog = 1,
    kParamSmartObject = 2,
    kParamReuseConverted = 3,
    kParamCameraRawEffects = 4,
    kParamLensCorrection = 5,
    kParamRemoveChromaticAberration = 6,
    kParamHideMainDialog = 7,
};

enum SettingIndex : int {
    kSettingDngCachePolicy = 0,
    kSettingDngLocation = 1,
    kSettingDngUncompressed = 2,
    kSettingDngLinear = 3,
    kSettingDngPreview = 4,
    kSettingDngCompatibility = 5,
    kSettingDngVersion = 6,
    kSettingDngEmbedRaw = 7,
    kSettingTiffCachePolicy = 8,
    kSettingTiffLocation = 9,
    kSettingNeutralLook = 10,
    kSettingOptionFour = 11,
    kSettingWhiteBalance = 12,
    kSettingColourSpace = 13,
    kSettingXTransHighQuality = 14,
    kSettingOptionF = 15,
    kSettingReserved16 = 16,
    kSettingReserved17 = 17,
    kSettingBayerQuality = 18,
    kSettingCorrectionSelection = 19,
    kSettingDngSaveBesideRaw = 20,
    kSettingTiffSaveBesideRaw = 21,
    kSettingOutputFormat = 22,
};

// `value` when it lies in [0, count), otherwise `fallback` when that does,
// otherwise 0. An empty table (count 0) has no valid index: check it first.
int32_t checkedIndex(int32_t value, int32_t count, int32_t fallback);

// param[index] (or setting[index]) as an index into a table of `count`
// entries; a value outside it gives the entry's value at load (or its
// default), which every table holds. An `index` outside the array gives 0.
int32_t paramChoice(int index, int32_t count);
int32_t settingChoice(int index, int32_t count);

// Puts the switch and both arrays back to their values at load.
void resetSettings();

} // namespace zentavo
