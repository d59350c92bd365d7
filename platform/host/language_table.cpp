/*
 * Maps language codes to Edit-menu title indices through one constant table that both functions
 * scan from the top, so the lookup and the printed list cannot disagree.
 */
#include "language_table.h"

#include <utility>

namespace zentavo::host {

namespace {

// In the order of the Edit-menu titles.
constexpr std::pair<const char*, int> kLanguages[] = {
    {"en", 0},  {"de", 1},     {"cs", 2},  {"es", 3},     {"fr", 4},  {"it", 5},
    {"ja", 6},  {"ko", 7},     {"nl", 8},  {"pl", 9},     {"ru", 10}, {"sv", 11},
    {"tr", 12}, {"zh_CN", 13}, {"zh", 13}, {"zh_TW", 14},
};

} // namespace

int editMenuIndexOfLanguage(const std::string& code) {
    // Codes must match exactly, case included: "zh_CN" and "zh" both give 13, "zh_cn" gives -1.
    for (const auto& [language, index] : kLanguages)
        if (code == language)
            return index;
    return -1;
}

std::string knownLanguages() {
    std::string list;
    for (const auto& [language, index] : kLanguages)
        list += (list.empty() ? "" : " ") + std::string(language);
    return list;
}

} // namespace zentavo::host
