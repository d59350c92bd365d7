// The plug-in's folders: the host's folder, the temporary folder, the
// preferences folder, its own resources and the Camera Raw plug-in.
//
// Paths are NUL-terminated 8-bit buffers of 512 bytes unless a size is
// passed. A path that does not fit its buffer or its encoding (ASCII or Mac
// Roman where the platform hands those out) is given as an empty text rather
// than cut.
#pragma once

#include <cstdint>
#include <string>

namespace zentavo {

// The folder holding the host application bundle, without a trailing "/".
void getHostPath(char* path);

// The user's Documents folder with a trailing "/", UTF-8, at most `size` bytes.
void GetTempPath(int32_t size, char* path);

// <Library>/Preferences/CobaltHarbour/Zentavo/
void getPluginPrefsPath(char* path);

// Creates the preferences folder with its missing parents (0777 before umask).
void CreatePluginPrefsFolder();

// Clears `size` bytes, then writes the resources folder of the bundle
// "com.CobaltHarbour.Zentavo" with a trailing "/" (Mac Roman); empty when no
// such bundle is loaded.
void CreateRsrcFolderName(char* path, int32_t size);

// The Camera Raw plug-in bundle of the host, under the system root.
void getCameraRawPluginPath(std::string& path, bool isPhotoshop, bool isElements, int32_t version);

} // namespace zentavo
