// Text and path-name helpers over NUL-terminated 8-bit strings.
#pragma once

#include <cstdint>
#include <string>

namespace zentavo {

// Formats into at most `size` bytes; the last of them is always NUL.
char* sprintf_s(char* text, int32_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// New text with every occurrence of `find` replaced (release with delete[]);
// null when it cannot be allocated. An empty `find` gives a plain copy.
char* replaceString(const char* text, const char* find, const char* replacement);

// ASCII capitals to small letters in place; returns 1.
int toLowerCase(char* text);

// Removes trailing blanks, but never the first character.
void removeEndingSpaces(char* text);

// True when the first case-insensitive occurrence of `suffix` in `text` ends
// at the end of `text` ("a.tif.tif" does not end with ".tif" by this rule).
bool isEndedWithString(const std::string& text, const std::string& suffix);

// The part after the last "/" (the whole path when there is none).
bool retrieveFilename(const char* path, char* name);

// As retrieveFilename, then cut at the last "."; false when there is none
// (the name is filled all the same).
bool retrieveFilenameNoExt(const char* path, char* name);

// The path up to and including its last "/" into `folder`, or, when `folder`
// is null or `path` itself, cuts `path` in place.
bool retrieveFolder(char* path, char* folder);

} // namespace zentavo
