// The converter's option string: the plug-in's text cut into an argument
// vector and its option letters parsed, and zentavo-convert's command line
// turned into such a text. First byte even: the rest is an option string;
// odd: the rest is a command line, its words separated by NUL bytes.
#include "converter/cli/command_line.h"
#include "converter/pipeline/argument_vector.h"
#include "converter/pipeline/option_parser.h"
#include "fuzz_support.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace zentavo;
using namespace zentavo::converter;

namespace {

constexpr size_t kOptionBufferSize = 1024; // the plug-in's option buffer
const char kRawPath[] = "/nonexistent/raw file.dng";
char emptyEntry[] = "";

// Parses as main_new does; the index of the first file argument, or -1 when
// the options are refused.
int parseOptionText(std::string text) {
    ArgumentVector vector = buildArgumentVector(text.data(), kRawPath);
    FUZZ_CHECK(vector.count >= 1 && size_t(vector.count) + 1 == vector.entries.size());
    FUZZ_CHECK(std::strcmp(vector.entries[vector.count - 1], kRawPath) == 0);
    FUZZ_CHECK(vector.entries[vector.count] == nullptr);
    for (int i = 0; i + 1 < vector.count; ++i)
        FUZZ_CHECK(std::strchr(vector.entries[i], ' ') == nullptr);
    vector.entries[vector.count] = emptyEntry;
    CallOptions call;
    int firstFile = 0;
    if (parseOptions(vector.count, vector.entries.data(), call, firstFile) != 0)
        return -1;
    FUZZ_CHECK(firstFile >= 1 && firstFile <= vector.count);
    FUZZ_CHECK(options.shot_select >= 0);
    return firstFile;
}

void fuzzOptionString(std::string_view input) {
    std::string text(input.substr(0, std::min(input.size(), kOptionBufferSize - 1)));
    text.resize(std::strlen(text.c_str())); // the plug-in's text ends at its NUL
    parseOptionText(text);
}

// A command line zentavo-convert accepts gives a text that the converter
// takes, in which it finds the letters it was given and the file that was
// named, nothing more.
void fuzzCommandLine(std::string_view input) {
    std::vector<std::string> words{"zentavo-convert"};
    for (size_t start = 0; start <= input.size() && words.size() < 64;) {
        const size_t end = std::min(input.find('\0', start), input.size());
        words.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    cli::CommandLine line;
    std::string error;
    if (!cli::parseCommandLine(int(argv.size()), argv.data(), line, error) || line.help)
        return;
    FUZZ_CHECK(!line.files.empty());
    FUZZ_CHECK(line.bayerQuality >= 0 && line.bayerQuality <= 3);
    FUZZ_CHECK(line.outputFolder.empty() || line.outputFolder.back() == '/');
    FUZZ_CHECK(line.workers >= 0);
    // The command line checks every letter and number itself, so the
    // converter never refuses what it was handed.
    const int firstFile = parseOptionText(line.optionText);
    FUZZ_CHECK(firstFile >= 0);
    const int entries = int(std::count(line.optionText.begin(), line.optionText.end(), ' '));
    FUZZ_CHECK(firstFile == entries); // the named file, and no word of the options taken for one
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::keepInitialConverterState();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::restoreInitialConverterState();
    fuzz::InputReader input(data, size);
    if (input.byte() % 2 == 0)
        fuzzOptionString(input.rest());
    else
        fuzzCommandLine(input.rest());
    return 0;
}
