// zentavo-convert: converts raw files with the Zentavo Converter.
#include "converter/cli/command_line.h"
#include "converter/common/conversion_stop.h"
#include "converter/common/progress.h"
#include "converter/pipeline/converter.h"

#include <csignal>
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

void onStopSignal(int) {
    zentavo::converter::cancelConversions();
}

// Ctrl-C and SIGTERM cancel the conversion, which ends with its message; an
// output file is written only when it had begun before, and then whole. A
// second signal ends the program at once.
void stopOnSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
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
    stopOnSignals();

    int failures = 0;
    for (const std::string& file : line.files) {
        if (conversionsCancelled())
            return 1;
        std::vector<char> optionText(line.optionText.begin(), line.optionText.end());
        optionText.push_back('\0');
        if (!zentavoConverter(optionText.data(), file.c_str(), line.outputFolder.c_str(),
                              line.neutral, line.dng, line.highXtrans, line.bayerQuality))
            ++failures;
    }
    return failures == 0 && !conversionsCancelled() ? 0 : 1;
}
