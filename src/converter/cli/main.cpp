// zentavo-convert: converts raw files with the Zentavo Converter.
#include "converter/cli/command_line.h"
#include "converter/common/progress.h"
#include "converter/pipeline/converter.h"

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

bool progressOnTerminal = false;

void showProgress(int percent, int) {
    if (!progressOnTerminal)
        return;
    std::fprintf(stderr, "\r%3d%%", percent);
    if (percent >= 100)
        std::fputs("\r    \r", stderr);
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv) {
    using namespace zentavo::converter;
    cli::CommandLine line;
    std::string error;
    if (!cli::parseCommandLine(argc, argv, line, error)) {
        std::fprintf(stderr, "zentavo-convert: %s\n%s", error.c_str(), cli::kUsage);
        return 1;
    }
    if (line.help) {
        std::fputs(cli::kUsage, stdout);
        return 0;
    }
    progressOnTerminal = isatty(STDERR_FILENO) != 0;
    setProgressHook(showProgress);

    int failures = 0;
    for (const std::string& file : line.files) {
        std::vector<char> optionText(line.optionText.begin(), line.optionText.end());
        optionText.push_back('\0');
        if (!zentavoConverter(optionText.data(), file.c_str(), line.outputFolder.c_str(),
                              line.neutral, line.dng, line.highXtrans, line.bayerQuality))
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
