// zentavo-convert: converts raw files with the Zentavo Converter.
#include "converter/cli/command_line.h"
#include "converter/cli/output_plan.h"
#include "converter/cli/terminal_progress.h"
#include "converter/common/conversion_stop.h"
#include "converter/common/thread_engine.h"
#include "converter/pipeline/converter.h"
#include "shared/file_helpers.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFailedFile = 1;
constexpr int kUsageError = 2;

// How long a cancelled conversion may take to end. LibRaw cannot be stopped
// while it opens a file or reads standard input.
constexpr unsigned kStopGraceSeconds = 5;

void onStopDeadline(int) {
    static const char message[] = "zentavo-convert: stopped before the conversion could end\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    // Outputs are written under temporary names: no half-written file is left as an output.
    _exit(kFailedFile);
}

void onStopSignal(int) {
    zentavo::converter::cancelConversions();
    alarm(kStopGraceSeconds);
}

// Ctrl-C and SIGTERM cancel the conversion, which ends with its message; an
// output file is written only when it had begun before, and then whole. A
// second signal, or a conversion still running after the grace time, ends
// the program at once.
void stopOnSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    action.sa_handler = onStopDeadline;
    action.sa_flags = 0;
    sigaction(SIGALRM, &action, nullptr);
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "zentavo-convert: %s\nTry 'zentavo-convert --help'\n", message.c_str());
    return kUsageError;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "zentavo-convert: %s\n", message.c_str());
    return kFailedFile;
}

} // namespace

int main(int argc, char** argv) {
    using namespace zentavo::converter;
    cli::CommandLine line;
    std::string error;
    if (!cli::parseCommandLine(argc, argv, line, error))
        return usageError(error);
    if (line.help) {
        std::fputs(cli::kUsage, stdout);
        return 0;
    }
    if (const std::string clash = cli::findOutputClash(line); !clash.empty())
        return usageError(clash);
    if (!line.outputFolder.empty() && line.writesFiles && !line.toStdout &&
        !zentavo::prepareOutputFolder(line.outputFolder, error))
        return failure(error);
    chooseWorkerCount(line.workers);
    cli::startTerminalProgress(int(line.files.size()));
    stopOnSignals();

    int failures = 0;
    for (size_t i = 0; i < line.files.size(); ++i) {
        if (conversionsCancelled())
            return kFailedFile;
        const std::string& file = line.files[i];
        std::vector<char> optionText(line.optionText.begin(), line.optionText.end());
        optionText.push_back('\0');
        cli::beginFileProgress(int(i) + 1, file);
        const bool converted =
            zentavoConverter(optionText.data(), file.c_str(), line.outputFolder.c_str(),
                             line.neutral, line.dng, line.highXtrans, line.bayerQuality);
        cli::endFileProgress();
        failures += converted ? 0 : 1;
    }
    return failures == 0 && !conversionsCancelled() ? 0 : kFailedFile;
}
