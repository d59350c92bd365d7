// The settings file the user may edit by hand: loaded, used where the
// plug-in uses its values (table choices, the converter's option string,
// the DNG Converter's words, the demosaic choice), written and loaded again.
#include "converter/pipeline/argument_vector.h"
#include "converter/pipeline/demosaic_selection.h"
#include "converter/pipeline/option_parser.h"
#include "format/conversion.h"
#include "format/dng_converter.h"
#include "format/ini_file.h"
#include "format/settings.h"
#include "fuzz_support.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

using namespace zentavo;

namespace {

struct Settings {
    uint8_t active;
    int32_t params[N_param];
    int32_t settings[N_setting];
    bool operator==(const Settings&) const = default;
};

Settings current() {
    Settings now{zentavoActive, {}, {}};
    std::copy(std::begin(param), std::end(param), now.params);
    std::copy(std::begin(setting), std::end(setting), now.settings);
    return now;
}

void checkChoices() {
    for (const int32_t count : {1, 2, 3, 4, 6, 16}) {
        for (int index = -1; index <= N_param; ++index) {
            const int32_t choice = paramChoice(index, count);
            FUZZ_CHECK(choice >= 0 && choice < count);
        }
        for (int index = -1; index <= N_setting; ++index) {
            const int32_t choice = settingChoice(index, count);
            FUZZ_CHECK(choice >= 0 && choice < count);
        }
    }
}

// The option string the plug-in hands the converter is one it accepts whole.
void checkConverterOptions(int route) {
    char buffer[1024] = "";
    doCommandString(route, buffer, nullptr);
    FUZZ_CHECK(buffer[0] != '\0');
    char rawPath[] = "/nonexistent/raw.nef";
    converter::ArgumentVector vector = converter::buildArgumentVector(buffer, rawPath);
    char empty[] = "";
    vector.entries[vector.count] = empty;
    converter::CallOptions call;
    int firstFile = 0;
    FUZZ_CHECK(converter::parseOptions(vector.count, vector.entries.data(), call, firstFile) == 0);
    FUZZ_CHECK(firstFile == vector.count - 1);
}

void checkDngConverterWords() {
    std::vector<std::string> words;
    appendDngConverterOptions(words);
    FUZZ_CHECK(!words.empty() && words.size() <= 6);
    for (const std::string& word : words)
        FUZZ_CHECK(word.size() >= 2 && word[0] == '-' && word.find(' ') == std::string::npos);
}

void checkDemosaicChoice() {
    // The setting goes to the converter as it is; every value picks an algorithm.
    const auto choice = converter::chooseDemosaic(3, 3, 0x94949494, setting[kSettingBayerQuality]);
    FUZZ_CHECK(choice >= converter::DemosaicChoice::Linear &&
               choice <= converter::DemosaicChoice::AhdMod);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resetSettings();
    const std::string path = fuzz::writeScratchFile("Zentavo.ini", data, size);
    FUZZ_CHECK(readIniFileAt(path.c_str()));
    const Settings loaded = current();

    checkChoices();
    checkConverterOptions(2);
    checkConverterOptions(3);
    checkDngConverterWords();
    checkDemosaicChoice();

    // What the plug-in saves at the end of the session loads back as it was.
    const std::string saved = fuzz::scratchFolder() + "Saved.ini";
    FUZZ_CHECK(writeIniFileAt(saved.c_str()));
    resetSettings();
    FUZZ_CHECK(readIniFileAt(saved.c_str()));
    FUZZ_CHECK(current() == loaded);
    return 0;
}
