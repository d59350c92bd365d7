#include "converter/cli/terminal_progress.h"

#include "converter/common/progress.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace zentavo::converter::cli {

namespace {

int batchSize = 0;
int fileIndex = 0;
std::string fileName;
std::atomic<int> shownPercent{-1};

// Each line clears what was there and leaves the cursor at its start, so
// that a message of the converter overwrites it instead of trailing it.
void draw(int percent) {
    std::fprintf(stderr, "\033[K%d/%d %s  %d%%\r", fileIndex, batchSize, fileName.c_str(), percent);
    std::fflush(stderr);
}

// Steps come from the demosaic's worker 0 and the pipeline's thread, one at
// a time; the line only moves forward.
void onStep(int percent) {
    percent = std::clamp(percent, 0, 100);
    int shown = shownPercent.load();
    while (percent > shown)
        if (shownPercent.compare_exchange_weak(shown, percent)) {
            draw(percent);
            return;
        }
}

} // namespace

void startTerminalProgress(int fileCount) {
    if (!isatty(STDERR_FILENO))
        return;
    batchSize = fileCount;
    setStepHook(onStep);
}

void beginFileProgress(int index, const std::string& path) {
    if (batchSize == 0)
        return;
    fileIndex = index;
    fileName = std::filesystem::path(path).filename().string();
    shownPercent = 0;
    draw(0);
}

void endFileProgress() {
    if (batchSize == 0)
        return;
    std::fputs("\033[K", stderr);
    std::fflush(stderr);
}

} // namespace zentavo::converter::cli
