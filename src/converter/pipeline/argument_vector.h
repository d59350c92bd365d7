// The option string of the plug-in turned into an argument vector.
#pragma once

#include <vector>

namespace zentavo::converter {

// Cuts `options` in place at its blanks. Every token that a blank ends is an
// entry (text after the last blank is dropped, two blanks give an empty
// entry); then `rawPath` and a spare slot follow. The argument count for
// main_new is the number of tokens + 1.
struct ArgumentVector {
    std::vector<char*> entries;
    int count = 0;
};

ArgumentVector buildArgumentVector(char* options, const char* rawPath);

} // namespace zentavo::converter
