// The first-run marker: "ZentavoAuto<host name><host version>.ini" in the
// preferences folder, written once the welcome has been shown. Only its
// existence matters; both bundles share it.
#pragma once

namespace zentavo::automation {

// The marker's full path (512 bytes), or its bare name; returns true.
bool getIniPath2(char* path, bool nameOnly);
// Creates or truncates the marker with its one header line; does nothing
// when it cannot be opened.
void writeIniFile2();
// Whether the marker opens for reading.
bool readIniFile2();

} // namespace zentavo::automation
