/*
 * Checks that a number read from a settings file becomes a usable table index: checkedIndex on
 * plain values first, then paramChoice and settingChoice on the shared param and setting arrays.
 * The last test changes those arrays and expects resetSettings to bring back the values they had
 * at load.
 */
#include "format/settings.h"

#include <gtest/gtest.h>

using namespace zentavo;

namespace {

class SettingsTest : public ::testing::Test {
  protected:
    // The arrays are global, so values written by one test would otherwise reach the next one.
    void TearDown() override { resetSettings(); }
};

} // namespace

TEST(CheckedIndex, KeepsIndicesInsideTheTableAndReplacesOthers) {
    struct Case {
        int32_t value, count, fallback, expected;
    } cases[] = {
        {0, 4, 1, 0},         {3, 4, 1, 3},         {4, 4, 1, 1}, {-1, 4, 2, 2},
        {INT32_MIN, 4, 0, 0}, {INT32_MAX, 4, 3, 3}, {9, 4, 7, 0}, // a fallback outside gives 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkedIndex(c.value, c.count, c.fallback), c.expected)
            << c.value << " in " << c.count;
}

TEST_F(SettingsTest, ChoicesFallBackToTheValueAtLoadOrTheDefault) {
    param[kParamConverter] = 7; // a converter number above 3, typed into the file
    param[kParamShowCameraRawDialog] = -5;
    setting[kSettingColourSpace] = 5; // reachable only by editing the file
    setting[kSettingBayerQuality] = 40;
    EXPECT_EQ(param[kParamConverter], 7) << "the value stays as read";
    EXPECT_EQ(paramChoice(kParamConverter, 4), 0);
    EXPECT_EQ(paramChoice(kParamShowCameraRawDialog, 2), 1);
    // The same stored 5 is kept for a table of 6 and replaced for a table of 4.
    EXPECT_EQ(settingChoice(kSettingColourSpace, 6), 5);
    EXPECT_EQ(settingChoice(kSettingColourSpace, 4), 0);
    EXPECT_EQ(settingChoice(kSettingBayerQuality, 4), 1);
    // N_param is one past the last index.
    EXPECT_EQ(paramChoice(N_param, 4), 0);
    EXPECT_EQ(settingChoice(-1, 4), 0);
}

TEST_F(SettingsTest, ResetRestoresTheValuesAtLoad) {
    zentavoActive = 0;
    param[3] = 0;
    setting[4] = 2;
    resetSettings();
    EXPECT_EQ(zentavoActive, 1);
    EXPECT_EQ(param[3], 1);
    for (int i = 0; i < N_setting; ++i)
        EXPECT_EQ(setting[i], settingDefaults[i]) << i;
}
