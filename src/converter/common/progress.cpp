/*
 * Restarts the stall clock on each mark before looking for a hook, so progress counts even with
 * none installed.
 */
#include "progress.h"

#include "conversion_stop.h"

namespace zentavo::converter {

namespace {
ProgressHook installedHook = nullptr;
}

void setProgressHook(ProgressHook hook) { installedHook = hook; }

void setProgressBar(int percent, int step) {
    noteProgress();
    if (installedHook)
        installedHook(percent, step);
}

} // namespace zentavo::converter
