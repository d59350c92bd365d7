// The DNG Converter stand-in: converts each raw file named on the command
// line into a DNG. Exit status 0 only when every file was converted.
#include "command_line.h"
#include "conversion.h"

#include <cstdio>
#include <filesystem>

namespace {

constexpr int kSomeFilesFailed = 1;
constexpr int kBadCommandLine = 2;

} // namespace

int main(int argc, char** argv) {
    using namespace zentavo::dngconverter;
    std::string error;
    const auto request = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!request) {
        std::fprintf(stderr,
                     "Adobe DNG Converter: %s\nusage: Adobe DNG Converter [-p0|-p1|-p2] "
                     "[-cr2.4..-cr7.1|-c|-u] [-l] [-e] [-dng1.1|-dng1.3|-dng1.4] [-d FOLDER] "
                     "FILE...\n",
                     error.c_str());
        return kBadCommandLine;
    }
    int failures = 0;
    for (const std::string& file : request->files) {
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(file, ignored)) {
            std::fprintf(stderr, "Adobe DNG Converter: %s: no such file\n", file.c_str());
            ++failures;
        } else if (!convertFile(file, *request, error)) {
            std::fprintf(stderr, "Adobe DNG Converter: %s: %s\n", file.c_str(), error.c_str());
            ++failures;
        }
    }
    return failures ? kSomeFilesFailed : 0;
}
