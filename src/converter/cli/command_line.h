// The command line of zentavo-convert.
#pragma once

#include <string>
#include <vector>

namespace zentavo::converter::cli {

struct CommandLine {
    std::string optionText =
        "zentavo-convert "; // letters for the converter, each followed by a blank
    std::vector<std::string> files;
    std::string outputFolder; // ends in "/" when set
    bool dng = false;
    bool neutral = false;
    bool highXtrans = false;
    int bayerQuality = 1;
    bool help = false;
};

// Parses argv; false with `error` set when the command line is unusable.
bool parseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error);

extern const char* const kUsage;

} // namespace zentavo::converter::cli
