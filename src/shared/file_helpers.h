// File and folder helpers used throughout the plug-ins instead of the
// platform's calls. Paths are NUL-terminated 8-bit strings. None of them shows
// a message: failure is reported through the result only.
#pragma once

#include <cstdint>
#include <string>

namespace zentavo {

// Creates the folder and all missing parents (permissions 0777 before umask).
void _mkdir(const char* path);

// Whether the current user may write to the path.
bool isFolderWriteable(const char* path);

// Whether a file or folder exists at the path.
bool pathExists(const char* path);

// Removes a file or an (empty) folder.
bool DeleteFile(const char* path);

// Moves or renames; a failure is not reported.
void MoveFile(const char* from, const char* to);

// Copies `from` to `to` unless `to` exists; an existing `to` is left as it is
// and counts as success. `to` appears only once the copy is complete.
bool CopyFile(const char* from, const char* to);

// Clears the write protection of a file while keeping its other attributes.
void SetFileAttributes(const char* path);

// Reads the file from `offset` to its end into a new, NUL-terminated buffer
// (release with delete[]). Returns the bytes read; 0 leaves `buffer` null (or
// untouched when the file cannot be opened).
int32_t loadFile(const char* path, char*& buffer, int32_t offset);

// Writes `size` bytes to a new file or in place of an existing one; a failure
// leaves an existing file as it was.
bool saveFile(const char* path, const char* buffer, int32_t size);

// The folder a command-line tool writes into (--out): created with its
// parents when missing. False, with the reason in `error`, when it cannot be
// made or names something that is not a folder.
bool prepareOutputFolder(const std::string& folder, std::string& error);

} // namespace zentavo
