// Progress marks of a conversion. The plug-in installs a hook that moves its
// progress bar; the command-line tool installs one that prints to the terminal.
#pragma once

namespace zentavo::converter {

using ProgressHook = void (*)(int percent, int step);

// Installs the hook (null: marks are dropped). Not thread-safe: set it before
// a conversion starts.
void setProgressHook(ProgressHook hook);

// Reports a mark; safe from any worker thread as long as the hook is.
void setProgressBar(int percent, int step);

// Finer steps, for a display that can show more than the plug-in's bar (the
// terminal): how far the conversion of one file has come, 0..100, writing
// the output included. The bar's marks end where the demosaic does, so each
// mark is also a step, scaled by stepOfMark(); the stages between the marks
// and after them report steps of their own. Installed and called like the
// progress hook.
using StepHook = void (*)(int percent);
void setStepHook(StepHook hook);
void reportStep(int percent);

// The step at which a mark of the bar lies: the colour stage and the writer
// take roughly the last quarter of a conversion, after the bar's 100.
constexpr int stepOfMark(int percent) {
    return percent * 3 / 4;
}

} // namespace zentavo::converter
