#include "progress.h"

#include "conversion_stop.h"

namespace zentavo::converter {

namespace {
ProgressHook installedHook = nullptr;
StepHook installedStepHook = nullptr;
} // namespace

void setProgressHook(ProgressHook hook) { installedHook = hook; }

void setProgressBar(int percent, int step) {
    noteProgress();
    if (installedHook)
        installedHook(percent, step);
    if (installedStepHook)
        installedStepHook(stepOfMark(percent));
}

void setStepHook(StepHook hook) { installedStepHook = hook; }

void reportStep(int percent) {
    noteProgress();
    if (installedStepHook)
        installedStepHook(percent);
}

} // namespace zentavo::converter
