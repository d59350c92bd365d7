// The settings file: one per host application and major host version, in the
// plug-in's preferences folder, holding the switch and both settings arrays of
// settings.h as 33 lines. Nothing here creates the preferences folder: while
// it is missing the settings are not kept.
#pragma once

#include <cstdint>

namespace zentavo {

constexpr int32_t kIniPathSize = 260;

// The settings file's full path, or only its name when `nameOnly`, into
// `buffer` (kIniPathSize bytes); detects the host first when that has not
// been done. Returns 1, or 0 with an empty buffer when the path does not fit
// (a cut path would name another file).
int getIniPath(char* buffer, bool nameOnly);

// readIniFileAt and writeIniFileAt on the host's settings file. Reading is
// false when there is no file, which means defaults; a file that cannot be
// written is not reported.
bool readIniFile();
void writeIniFile();

// "Zentavo<host name><host version>.ini" into at most `size` bytes.
void iniFileName(char* buffer, int32_t size, const char* hostName, int32_t hostVersion);

// Loads the switch and the arrays from the file at `path`; entries the file
// does not give (a short file, an unreadable value and all after it) keep
// their current values. False when the file cannot be opened.
bool readIniFileAt(const char* path);

// Writes the 33 lines, replacing the file once they are all written. False
// when it cannot be written; an earlier file then stays as it was.
bool writeIniFileAt(const char* path);

} // namespace zentavo
