/*
 * Turns a line of scripted words into the user's choice in the single-file or multi-file dialog.
 * Each call takes one answer; without one it reports the default button and returns the defaults.
 * Words that cannot be understood never cancel: the defaults stay in place for whatever they would
 * have set.
 */
#include "dialog.h"

#include "os/scripted_user.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace zentavo::cameraraw {

namespace {

// The whole word must be a finite number from -5 to 5: "1.5" is taken, while "1.5x", "nan" and "6"
// give nothing.
std::optional<double> stopsFrom(const std::string& word) {
    char* end = nullptr;
    const double stops = std::strtod(word.c_str(), &end);
    if (end == word.c_str() || *end || !std::isfinite(stops) || std::fabs(stops) > 5)
        return std::nullopt;
    return stops;
}

} // namespace

SingleAnswer askSingleFile(const std::string& fileName) {
    SingleAnswer answer;
    const auto text = os::takeAnswer("camera-raw");
    if (!text) {
        os::reportDefaultAnswer("camera-raw dialog for " + fileName, "OK");
        return answer;
    }
    std::istringstream words(*text);
    std::string word;
    words >> word;
    if (word == "cancel") {
        answer.accepted = false;
        return answer;
    }
    if (word != "ok")
        std::fprintf(stderr, "camera-raw: answer \"%s\" taken as OK\n", text->c_str());
    while (words >> word) {
        if (word == "smart") {
            answer.openAsSmartObject = true;
        } else if (word == "exposure" && words >> word) {
            answer.exposure = stopsFrom(word);
            if (!answer.exposure)
                std::fprintf(stderr, "camera-raw: exposure \"%s\" ignored\n", word.c_str());
        }
    }
    return answer;
}

std::optional<std::vector<int32_t>> askSeveralFiles(size_t count) {
    // Every file starts as open, so a short answer leaves the rest open: "multi 1 0" for three
    // files gives 1, 0, 1. Extra numbers are not read, and a verb other than "cancel" or "multi"
    // opens all.
    std::vector<int32_t> flags(count, 1);
    const auto text = os::takeAnswer("camera-raw");
    if (!text) {
        os::reportDefaultAnswer("camera-raw multi-file dialog", "Open All");
        return flags;
    }
    std::istringstream words(*text);
    std::string verb;
    words >> verb;
    if (verb == "cancel")
        return std::nullopt;
    if (verb == "multi")
        for (int32_t& flag : flags) {
            int value = 0;
            if (!(words >> value))
                break;
            flag = value ? 1 : 0;
        }
    return flags;
}

} // namespace zentavo::cameraraw
