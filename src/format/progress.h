// The progress window's text and bar during an open. Both may be called from
// the conversion's worker: the window itself is only touched on the main thread.
#pragma once

#include <cstdint>

namespace zentavo {

// Shows the line `format` made with `text` (and `extra` when not null) in
// the progress window, creating the window on first use. In a run without a
// person the line also goes to standard error, so the steps can be followed.
void doProgress(const char* format, const char* text, const char* extra);

// doProgress with the file name of `path` (without its folder) as the text.
void showFileProgress(const char* format, const char* path, const char* extra);

// Moves the bar to `percent` (0..100); with `scaleForBatch` during a batch,
// to the file's share of the whole batch. Posted to the main queue, never waits.
void setProgressBar(int32_t percent, bool scaleForBatch);

// Routes the converter's progress marks to setProgressBar.
void installConverterProgress();

// Closes and releases the progress window, when there is one.
void closeProgressWindow();

} // namespace zentavo
