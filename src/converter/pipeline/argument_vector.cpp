/*
 * Splits an option string in place into pointers that alias it, so the string must outlive the
 * vector.
 */
#include "converter/pipeline/argument_vector.h"

#include <algorithm>
#include <cstring>

namespace zentavo::converter {

ArgumentVector buildArgumentVector(char* options, const char* rawPath) {
    ArgumentVector vector;
    // Each blank ends one token and two slots follow: "zentavo -T " has 2 blanks, giving 4 entries
    // and a count of 3.
    const size_t blanks = std::count(options, options + std::strlen(options), ' ');
    vector.entries.reserve(blanks + 2);
    char* token = options;
    for (char* p = options; *p; ++p)
        if (*p == ' ') {
            *p = '\0';
            vector.entries.push_back(token);
            token = p + 1;
        }
    vector.count = static_cast<int>(vector.entries.size()) + 1;
    vector.entries.push_back(const_cast<char*>(rawPath));
    vector.entries.push_back(nullptr); // main_new stores an empty string here
    return vector;
}

} // namespace zentavo::converter
