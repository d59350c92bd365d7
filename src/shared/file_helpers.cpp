#include "file_helpers.h"

#include "shared/pending_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zentavo {

void _mkdir(const char* path) {
    std::string partial;
    const std::string full = path;
    for (std::size_t i = 0; i <= full.size(); ++i) {
        if (i == full.size() || (full[i] == '/' && i > 0)) {
            partial = full.substr(0, i);
            ::mkdir(partial.c_str(), 0777); // an existing part is fine
        }
    }
}

bool isFolderWriteable(const char* path) { return ::access(path, W_OK) == 0; }

bool pathExists(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0;
}

bool DeleteFile(const char* path) { return ::remove(path) == 0; }

void MoveFile(const char* from, const char* to) {
    if (::rename(from, to) == 0 || errno != EXDEV)
        return;
    // Across file systems: copy, then remove the original only once the copy is whole.
    if (CopyFile(from, to))
        ::remove(from);
}

namespace {

bool copyContents(std::FILE* in, std::FILE* out) {
    char block[65536];
    std::size_t count;
    while ((count = std::fread(block, 1, sizeof block, in)) > 0)
        if (std::fwrite(block, 1, count, out) != count)
            return false;
    return !std::ferror(in);
}

} // namespace

// The copy gets its name only once it is whole, so a failed or killed copy
// never leaves a partial file that would later count as done.
bool CopyFile(const char* from, const char* to) {
    if (pathExists(to))
        return true;
    std::FILE* in = std::fopen(from, "rb");
    if (!in)
        return false;
    PendingFile copy(to);
    const bool copied = copy.stream() && copyContents(in, copy.stream());
    std::fclose(in);
    return copied && (copy.commitUnlessExists() || copy.error() == EEXIST);
}

// The platform's "locked" flag corresponds to missing owner write permission
// here; there is no "extension hidden" flag on Linux, so nothing is hidden.
void SetFileAttributes(const char* path) {
    struct stat info {};
    if (::stat(path, &info) == 0)
        ::chmod(path, (info.st_mode & 07777) | S_IWUSR);
}

int32_t loadFile(const char* path, char*& buffer, int32_t offset) {
    if (!pathExists(path))
        return 0;
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return 0;
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    const long size = length - offset;
    buffer = nullptr;
    if (size > 0 && size < INT32_MAX && std::fseek(file, offset, SEEK_SET) == 0) {
        buffer = new (std::nothrow) char[size + 1]();
        if (buffer && std::fread(buffer, 1, size, file) != static_cast<std::size_t>(size)) {
            delete[] buffer;
            buffer = nullptr;
        }
    }
    std::fclose(file);
    return buffer ? static_cast<int32_t>(size) : 0;
}

bool saveFile(const char* path, const char* buffer, int32_t size) {
    return replaceFile(path, std::string_view(buffer, size > 0 ? size : 0));
}

bool prepareOutputFolder(const std::string& given, std::string& error) {
    namespace fs = std::filesystem;
    // "DIR/" of a file that exists would only say "Not a directory".
    std::string folder = given;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::error_code status;
    if (fs::is_directory(folder, status))
        return true;
    if (fs::exists(folder, status)) {
        error = folder + " is not a folder";
        return false;
    }
    fs::create_directories(folder, status);
    if (status) {
        error = "cannot create the folder " + folder + ": " + status.message();
        return false;
    }
    return true;
}

} // namespace zentavo
