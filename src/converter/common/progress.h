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

} // namespace zentavo::converter
