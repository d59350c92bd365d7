/*
 * Edits and splits NUL-terminated strings and path names, mostly in buffers the caller owns. Only
 * replaceString allocates; the path functions copy without a size, so their destination must hold
 * the whole path and its NUL. retrieveFilenameNoExt builds on retrieveFilename and cuts its
 * result.
 */
#include "text_helpers.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace zentavo {

char* sprintf_s(char* text, int32_t size, const char* format, ...) {
    if (size <= 0)
        return text;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, static_cast<std::size_t>(size), format, arguments);
    va_end(arguments);
    // Writes the buffer's last byte even after a short text, so `size` must not exceed the real
    // buffer.
    text[size - 1] = '\0';
    return text;
}

char* replaceString(const char* text, const char* find, const char* replacement) {
    const std::size_t findLength = std::strlen(find);
    const std::size_t replacementLength = std::strlen(replacement);
    std::size_t count = 0;
    // An empty `find` would match at the same place for ever; a count of 0 makes the plain copy.
    if (findLength > 0)
        for (const char* at = std::strstr(text, find); at; at = std::strstr(at + findLength, find))
            ++count;
    // A shorter replacement wraps the unsigned difference, yet the sum comes out right: "aXXXbXXX"
    // with "XXX" to "-" gives 8 + (1 - 3) * 2 = 4.
    const std::size_t length = std::strlen(text) + (replacementLength - findLength) * count;
    char* result = new (std::nothrow) char[length + 1];
    if (!result)
        return nullptr;
    char* out = result;
    const char* rest = text;
    for (std::size_t i = 0; i < count; ++i) {
        const char* at = std::strstr(rest, find);
        out = std::copy(rest, at, out);
        out = std::copy(replacement, replacement + replacementLength, out);
        rest = at + findLength;
    }
    std::strcpy(out, rest);
    return result;
}

int toLowerCase(char* text) {
    for (; *text; ++text)
        if (*text >= 'A' && *text <= 'Z')
            *text = static_cast<char>(*text - 'A' + 'a');
    return 1;
}

void removeEndingSpaces(char* text) {
    std::size_t length = std::strlen(text);
    while (length > 1 && text[length - 1] == ' ')
        text[--length] = '\0';
}

// An empty suffix is found at the start of `text`, which makes the result false even for an empty
// text.
bool isEndedWithString(const std::string& text, const std::string& suffix) {
    const auto equalIgnoringCase = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    const auto first = std::search(text.begin(), text.end(), suffix.begin(), suffix.end(),
                                   equalIgnoringCase);
    if (first == text.end())
        return false;
    return first + static_cast<std::ptrdiff_t>(suffix.size()) == text.end();
}

bool retrieveFilename(const char* path, char* name) {
    const char* slash = std::strrchr(path, '/');
    std::strcpy(name, slash ? slash + 1 : path);
    return path[0] != '\0';
}

bool retrieveFilenameNoExt(const char* path, char* name) {
    if (!retrieveFilename(path, name))
        return false;
    // Searches the bare name, so dots in folder names do not count; "a.tar.gz" becomes "a.tar".
    char* dot = std::strrchr(name, '.');
    if (!dot)
        return false;
    *dot = '\0';
    return true;
}

bool retrieveFolder(char* path, char* folder) {
    char* slash = std::strrchr(path, '/');
    if (path[0] == '\0' || !slash)
        return false;
    if (folder == nullptr || folder == path) {
        slash[1] = '\0';
        return true;
    }
    const std::size_t length = static_cast<std::size_t>(slash - path) + 1;
    // "/a/b.tif" has its last slash at 2, so 3 bytes, "/a/", are moved; memmove allows overlapping
    // buffers.
    std::memmove(folder, path, length);
    folder[length] = '\0';
    return true;
}

} // namespace zentavo
