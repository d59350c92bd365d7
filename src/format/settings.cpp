/*
 * Holds the session's options and turns stored values into usable table indexes. The range check
 * affects only the value returned; the arrays keep what was read, even when it is out of range.
 */
#include "format/settings.h"

#include <algorithm>
#include <iterator>

namespace zentavo {

namespace {

// Must stay equal to the initialiser of param below, since resetSettings restores from this copy.
constexpr int32_t paramAtLoad[N_param] = {0, 1, 0, 1, 0, 0, 0, 0};

} // namespace

const int32_t settingDefaults[N_setting] = {0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};

uint8_t zentavoActive = 1;
int32_t param[N_param] = {0, 1, 0, 1, 0, 0, 0, 0};
int32_t setting[N_setting] = {0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};

int32_t checkedIndex(int32_t value, int32_t count, int32_t fallback) {
    const auto inTable = [count](int32_t index) { return index >= 0 && index < count; };
    if (inTable(value))
        return value;
    // The fallback is checked too: settingChoice(18, 3) with a stored 7 gives the default 1, but
    // with a count of 1 it gives 0.
    return inTable(fallback) ? fallback : 0;
}

int32_t paramChoice(int index, int32_t count) {
    if (index < 0 || index >= N_param)
        return 0;
    return checkedIndex(param[index], count, paramAtLoad[index]);
}

int32_t settingChoice(int index, int32_t count) {
    if (index < 0 || index >= N_setting)
        return 0;
    return checkedIndex(setting[index], count, settingDefaults[index]);
}

void resetSettings() {
    zentavoActive = 1;
    std::copy(std::begin(paramAtLoad), std::end(paramAtLoad), param);
    std::copy(std::begin(settingDefaults), std::end(settingDefaults), setting);
}

} // namespace zentavo
