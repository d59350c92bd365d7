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
    int workers = 0; // -j; 0: one per processor
    bool help = false;
    bool verbose = false;    // -v
    bool thumbnail = false;  // -e
    bool tiff = false;       // -T
    bool toStdout = false;   // -c
    bool writesFiles = true; // false for -i and -z, which write nothing
};

// Parses argv; false with `error` set when the command line is unusable (a
// usage error: the tool names it and points to --help).
bool parseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error);

extern const char* const kUsage;

} // namespace zentavo::converter::cli
