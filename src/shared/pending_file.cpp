#include "shared/pending_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace zentavo {

namespace {

// Attempts at a free temporary name: leftovers of a killed process that had
// our process id may take a few.
constexpr int kNameAttempts = 100;

// The file a link points to; the path itself for anything else, including a
// link that points nowhere (a new file then takes the link's place).
std::string resolveLink(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string target = resolved;
    std::free(resolved);
    return target;
}

// "<target>.<pid>-<counter>.tmp", its file name cut to NAME_MAX bytes.
std::string temporaryName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    const std::string suffix =
        "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    const std::size_t slash = target.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t nameRoom = NAME_MAX - suffix.size();
    const std::size_t nameLength = target.size() - nameStart;
    return target.substr(0, nameStart + std::min(nameLength, nameRoom)) + suffix;
}

// Some file systems (network shares, FUSE) cannot sync a file; what was
// written is still complete there.
bool cannotSync(int error) {
    return error == EINVAL || error == ENOTSUP;
}

// rename() that fails with EEXIST instead of replacing a file at `to`.
int renameUnlessExists(const char* from, const char* to) {
    const int renamed = ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    if (renamed == 0 || errno != EINVAL)
        return renamed;
    // A file system without the flag: look first, then rename.
    struct stat existing {};
    if (::lstat(to, &existing) != 0)
        return ::rename(from, to);
    errno = EEXIST;
    return -1;
}

} // namespace

PendingFile::PendingFile(const std::string& path) : target_(resolveLink(path)) {
    create();
}

void PendingFile::create() {
    struct stat existing {};
    const bool exists = ::stat(target_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        fail(EISDIR);
        return;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        fail(EEXIST); // a device or pipe is no file of ours to replace
        return;
    }
    if (exists && ::access(target_.c_str(), W_OK) != 0) {
        fail(errno);
        return;
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        temporary_ = temporaryName(target_);
        descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor_ >= 0 || errno != EEXIST)
            break;
    }
    if (descriptor_ < 0) {
        fail(errno);
        temporary_.clear();
        return;
    }
    if (exists && ::fchmod(descriptor_, existing.st_mode & 07777) != 0)
        fail(errno);
}

PendingFile::~PendingFile() {
    discard();
}

std::FILE* PendingFile::stream() {
    if (!stream_ && isOpen() && error_ == 0) {
        stream_ = ::fdopen(descriptor_, "wb");
        if (!stream_)
            fail(errno);
    }
    return stream_;
}

bool PendingFile::fail(int error) {
    if (error_ == 0)
        error_ = error != 0 ? error : EIO;
    return false;
}

// Everything written reaches the disk before the file gets its name, so that
// a crash cannot leave a named but empty file either.
bool PendingFile::finish() {
    if (!isOpen())
        return fail(EBADF);
    if (stream_ && (std::fflush(stream_) != 0 || std::ferror(stream_)))
        fail(errno);
    if (error_ == 0 && ::fsync(descriptor_) != 0 && !cannotSync(errno))
        fail(errno);
    const int closed = stream_ ? std::fclose(stream_) : ::close(descriptor_);
    stream_ = nullptr;
    descriptor_ = -1;
    if (closed != 0)
        fail(errno);
    return error_ == 0;
}

bool PendingFile::commit() {
    return place(true);
}

bool PendingFile::commitUnlessExists() {
    return place(false);
}

bool PendingFile::place(bool replaceExisting) {
    const char* from = temporary_.c_str();
    const char* to = target_.c_str();
    if (finish() && (replaceExisting ? ::rename(from, to) : renameUnlessExists(from, to)) == 0) {
        temporary_.clear();
        return true;
    }
    fail(errno);
    discard();
    return false;
}

void PendingFile::discard() {
    if (stream_)
        std::fclose(stream_);
    else if (descriptor_ >= 0)
        ::close(descriptor_);
    stream_ = nullptr;
    descriptor_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool replaceFile(const std::string& path, std::string_view content) {
    PendingFile file(path);
    std::size_t written = 0;
    while (file.isOpen() && written < content.size()) {
        const ssize_t count =
            ::write(file.descriptor(), content.data() + written, content.size() - written);
        if (count <= 0)
            return false;
        written += static_cast<std::size_t>(count);
    }
    return file.commit();
}

void removeAbandonedDrafts(const std::string& folder, const std::string& namePrefix) {
    static const std::regex draft(R"(\.([0-9]+)-[0-9]+\.tmp$)");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        std::smatch match;
        if (name.rfind(namePrefix, 0) != 0 || !std::regex_search(name, match, draft))
            continue;
        const long writer = std::strtol(match[1].str().c_str(), nullptr, 10);
        if (writer > 0 && ::kill(pid_t(writer), 0) != 0 && errno == ESRCH)
            ::unlink(entry.path().c_str());
    }
}

} // namespace zentavo
