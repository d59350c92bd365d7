// Selectors of the format entry (the host's call numbers).
#pragma once

#include <cstdint>

enum FormatSelector : int16_t {
    kSelectorAbout = 0,
    kSelectorReadPrepare = 1,
    kSelectorReadStart = 2,
    kSelectorReadContinue = 3,
    kSelectorReadFinish = 4,
    kSelectorFilterFile = 17,
    kSelectorMultiOpen = 23, // open several files at once
    kSelector24 = 24,        // the host's own; passed on untouched
    kSelectorEndSession = 25,
    kSelector26 = 26, // the host's own; passed on untouched
};
