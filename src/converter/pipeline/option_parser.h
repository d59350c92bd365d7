// Option letters of main_new's argument vector.
#pragma once

#include "converter/pipeline/converter_state.h"

namespace zentavo::converter {

// Applies the options from entry 1 on to `options` and `call`. Returns 0 and
// the index of the first file argument, or 1 after reporting a bad option on
// standard error. The entry at `argc` must be an empty string.
int parseOptions(int argc, char** argv, CallOptions& call, int& firstFile);

// How many entries follow `letter` as its arguments; -1 for a letter outside
// the option set. For 'o', 0: it takes its digit only when one follows.
int optionArgumentCount(char letter);

// Whether the arguments of `letter` must begin with a decimal digit.
bool optionNeedsNumbers(char letter);

} // namespace zentavo::converter
