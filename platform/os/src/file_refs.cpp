// A reference holds a tag and the index of its path in a process-wide table;
// the same path always gets the same index, so the table grows only by the
// number of distinct files referenced.
#include "os/file_refs.h"

#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace {

// Starts each reference made here; FSRefMakePath refuses one without it, such as a zeroed FSRef.
constexpr uint8_t kTag[8] = {'Z', 'f', 's', 'R', 0, 0, 0, 1};

// Guards both containers, which change together: paths[i] is the path whose entry in indexOfPath
// is i. Nothing is removed, so an index stays valid as long as the process runs.
std::mutex tableMutex;
std::vector<std::string> paths;
std::unordered_map<std::string, uint64_t> indexOfPath;

uint64_t indexFor(const std::string& path) {
    std::lock_guard lock(tableMutex);
    // paths.size() is the slot a new path will take; for a known path try_emplace changes nothing
    // and the old index comes back.
    const auto [entry, added] = indexOfPath.try_emplace(path, paths.size());
    if (added)
        paths.push_back(path);
    return entry->second;
}

bool pathAt(uint64_t index, std::string& path) {
    std::lock_guard lock(tableMutex);
    if (index >= paths.size())
        return false;
    path = paths[index];
    return true;
}

} // namespace

OSStatus FSPathMakeRef(const uint8_t* path, FSRef* ref, bool* isDirectory) {
    if (!path || !ref)
        return paramErr;
    const char* text = reinterpret_cast<const char*>(path);
    struct stat status {};
    if (!*text || stat(text, &status) != 0)
        return fnfErr;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(text, error);
    if (error)
        return fnfErr;
    // Spellings of one location are brought together before the lookup: /a/b/../c/ and /a/c both
    // become /a/c.
    std::string normal = absolute.lexically_normal().string();
    if (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    const uint64_t index = indexFor(normal);
    std::memset(ref, 0, sizeof *ref);
    std::memcpy(ref->hidden, kTag, sizeof kTag);
    std::memcpy(ref->hidden + sizeof kTag, &index, sizeof index);
    if (isDirectory)
        *isDirectory = S_ISDIR(status.st_mode);
    return 0;
}

OSStatus FSRefMakePath(const FSRef* ref, uint8_t* path, uint32_t maxPathSize) {
    // Leaves an empty string in the buffer on the failures below.
    if (path && maxPathSize > 0)
        path[0] = 0;
    if (!ref || !path || maxPathSize == 0)
        return paramErr;
    if (std::memcmp(ref->hidden, kTag, sizeof kTag) != 0)
        return paramErr;
    uint64_t index = 0;
    std::memcpy(&index, ref->hidden + sizeof kTag, sizeof index);
    std::string found;
    if (!pathAt(index, found))
        return paramErr;
    struct stat status {};
    // The file may have gone since the reference was made.
    if (stat(found.c_str(), &status) != 0)
        return fnfErr;
    // The NUL counts: /a/b needs 5 bytes, and a shorter buffer gets an error rather than a cut
    // path.
    if (found.size() + 1 > maxPathSize)
        return kPathTooLongErr;
    std::memcpy(path, found.c_str(), found.size() + 1);
    return 0;
}
