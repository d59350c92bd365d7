// The settings file: one per host application and major host version, in the
// plug-in's preferences folder, holding the switch and both settings arrays of
// settings.h as 33 lines.
#pragma once

#include <cstdint>

namespace zentavo {

constexpr int32_t kIniPathSize = 260;

// "Zentavo<host name><host version>.ini" into at most `size` bytes.
void iniFileName(char* buffer, int32_t size, const char* hostName, int32_t hostVersion);

// Loads the switch and the arrays from the file at `path`; entries the file
// does not give (a short file, an unreadable value and all after it) keep
// their current values. False when the file cannot be opened.
bool readIniFileAt(const char* path);

// Writes the 33 lines, replacing the file. False when it cannot be written.
bool writeIniFileAt(const char* path);

} // namespace zentavo
