#include "format/cache_claims.h"

#include "format/conversion.h"
#include "format/plugin_state.h"
#include "shared/file_helpers.h"
#include "shared/pending_file.h"
#include "shared/text_helpers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace zentavo {

namespace {

constexpr const char* kRecordEnding = ".zentavo";
// Camera Raw's sidecars: of the DNG or TIFF, and of the preview JPEG.
constexpr const char* kSidecarEndings[] = {".xmp", ".thumb.xmp"};
constexpr const char* kConversionEndings[] = {".dng", ".tiff", ".thumb.jpg", ".thumb.ppm"};
// Far more same-named raw files than anyone opens in one session.
constexpr int kMaxCacheFolders = 999;

struct Claim {
    std::string folder;
    std::string identity;
    int lock = -1; // shared lock on the record while this session uses it
};

std::mutex claimsMutex;
std::map<std::string, Claim> claims; // by raw path

std::string cacheRoot() {
    char folder[kFilePathSize];
    getCacheFolder(folder);
    return folder;
}

std::string numberedFolder(const std::string& root, int number) {
    return number == 1 ? root : root + std::to_string(number) + "/";
}

std::string stemOf(const std::string& rawPath) {
    char name[kFilePathSize];
    retrieveFilenameNoExt(rawPath.c_str(), name);
    return name;
}

// What the record of `rawPath` says: path, size and modification time.
std::string identityOf(const std::string& rawPath) {
    struct stat info {};
    if (::stat(rawPath.c_str(), &info) != 0)
        return {};
    return rawPath + "\n" + std::to_string(info.st_size) + "\n" +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + "\n";
}

std::string readAll(int file) {
    std::string text;
    char block[1024];
    ssize_t count;
    ::lseek(file, 0, SEEK_SET);
    while ((count = ::read(file, block, sizeof block)) > 0)
        text.append(block, size_t(count));
    return text;
}

bool writeAll(int file, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(file, text.data() + written, text.size() - written);
        if (count <= 0)
            return false;
        written += size_t(count);
    }
    return ::fsync(file) == 0;
}

// Whether the file open as `file` is still the one at `path`: a sweep may
// have deleted the record between our open and our lock.
bool stillAt(int file, const std::string& path) {
    struct stat opened {}, named {};
    return ::fstat(file, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
           opened.st_ino == named.st_ino && opened.st_dev == named.st_dev;
}

enum class Holder { Us, Other, Nobody, Error };

// Opens and share-locks an existing record; Us when it names `identity`.
Holder joinRecord(const std::string& record, const std::string& identity, int& lock) {
    const int file = ::open(record.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return errno == ENOENT ? Holder::Nobody : Holder::Error;
    if (::flock(file, LOCK_SH) != 0 || !stillAt(file, record)) {
        ::close(file);
        return Holder::Nobody;
    }
    if (readAll(file) != identity) {
        ::close(file);
        return Holder::Other;
    }
    lock = file;
    return Holder::Us;
}

// Makes a new record that names `identity`, locked before anyone can see it.
Holder createRecord(const std::string& folder, const std::string& record,
                    const std::string& identity, int& lock) {
    static std::atomic<unsigned> counter{0};
    const std::string draft =
        record + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    int file = -1;
    // Another session's sweep may remove an empty numbered folder between
    // our making it and our draft.
    for (int attempt = 0; attempt < 3 && file < 0; ++attempt) {
        _mkdir(folder.c_str());
        file = ::open(draft.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file < 0 && errno != ENOENT)
            break;
    }
    if (file < 0)
        return Holder::Error;
    const bool made = writeAll(file, identity) && ::flock(file, LOCK_SH) == 0 &&
                      ::link(draft.c_str(), record.c_str()) == 0;
    const int linkError = errno;
    ::unlink(draft.c_str());
    if (made) {
        lock = file;
        return Holder::Us;
    }
    ::close(file);
    return linkError == EEXIST ? Holder::Other : Holder::Error;
}

void removeFile(const std::string& path) {
    ::unlink(path.c_str());
}

void removeSidecars(const std::string& folder, const std::string& stem) {
    for (const char* ending : kSidecarEndings)
        removeFile(folder + stem + ending);
}

// A new claim starts clean: whatever a killed session or an earlier version
// left under the name belongs to no raw file we know.
void removeLeftovers(const std::string& folder, const std::string& stem) {
    for (const char* ending : kConversionEndings)
        removeFile(folder + stem + ending);
    removeSidecars(folder, stem);
}

bool hasConversions(const std::string& folder, const std::string& stem) {
    for (const char* ending : kConversionEndings)
        if (pathExists((folder + stem + ending).c_str()))
            return true;
    return false;
}

// A record whose name has no conversion left, and that no session holds,
// goes with its stale sidecars: looking for an earlier conversion claims a
// name that the conversion may then not use.
void forgetEmptyRecord(const std::string& folder, const std::string& stem) {
    const std::string record = folder + stem + kRecordEnding;
    const int file = ::open(record.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return;
    if (::flock(file, LOCK_EX | LOCK_NB) == 0 && stillAt(file, record) &&
        !hasConversions(folder, stem)) {
        removeSidecars(folder, stem);
        removeFile(record);
    }
    ::close(file);
}

bool isFolderNumber(const std::string& name) {
    return !name.empty() && name.size() <= 3 && name != "1" && name[0] != '0' &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool namesFit(const std::string& folder, const std::string& stem) {
    return folder.size() + stem.size() + std::strlen(".thumb.jpg") < size_t(kFilePathSize);
}

// A record no session holds belongs to conversions that may go (a killed
// host's, or ones kept until their session ended): the name is free again.
bool takeOverAbandoned(const std::string& folder, const std::string& stem) {
    const std::string record = folder + stem + kRecordEnding;
    const int file = ::open(record.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool free = ::flock(file, LOCK_EX | LOCK_NB) == 0 && stillAt(file, record);
    if (free) {
        removeLeftovers(folder, stem);
        removeFile(record);
    }
    ::close(file);
    return free;
}

// The numbered subfolders that exist, in order.
std::vector<int> numberedSubfolders(const std::string& root) {
    std::vector<int> numbers;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory(error) && isFolderNumber(name))
            numbers.push_back(std::stoi(name));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Takes the name in `folder` for the raw file: its own record, or a new one
// where the name is free; Other when another raw file holds the name.
Holder takeName(const std::string& folder, const std::string& stem, const std::string& identity,
                int& lock) {
    const std::string record = folder + stem + kRecordEnding;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Holder joined = joinRecord(record, identity, lock);
        if (joined == Holder::Other && takeOverAbandoned(folder, stem))
            continue;
        if (joined != Holder::Nobody)
            return joined;
        const Holder created = createRecord(folder, record, identity, lock);
        if (created == Holder::Us)
            removeLeftovers(folder, stem);
        // Other: another session made the record just now, perhaps for this raw file.
        if (created != Holder::Other)
            return created;
    }
    return Holder::Other;
}

// The folder whose record names the raw file, else the first folder where
// the name is free.
std::string claimFolder(const std::string& root, const std::string& stem,
                        const std::string& identity, int& lock) {
    std::vector<int> existing = numberedSubfolders(root);
    existing.insert(existing.begin(), 1);
    for (const int number : existing)
        if (joinRecord(numberedFolder(root, number) + stem + kRecordEnding, identity, lock) ==
            Holder::Us)
            return numberedFolder(root, number);
    for (int number = 1; number <= kMaxCacheFolders; ++number) {
        const std::string folder = numberedFolder(root, number);
        if (!namesFit(folder, stem))
            return {};
        const Holder holder = takeName(folder, stem, identity, lock);
        if (holder == Holder::Us)
            return folder;
        if (holder == Holder::Error)
            return {};
    }
    return {};
}

} // namespace

std::string claimCacheFolder(const std::string& rawPath) {
    const std::string identity = identityOf(rawPath);
    {
        std::lock_guard<std::mutex> guard(claimsMutex);
        const auto held = claims.find(rawPath);
        if (held != claims.end() && held->second.identity == identity)
            return held->second.folder;
    }
    // A raw file changed since its claim is another raw file now.
    releaseCacheClaim(rawPath);
    const std::string root = cacheRoot();
    const std::string stem = stemOf(rawPath);
    if (root.empty() || identity.empty() || stem.empty())
        return {};
    Claim claim;
    claim.identity = identity;
    claim.folder = claimFolder(root, stem, identity, claim.lock);
    if (claim.folder.empty())
        return {};
    std::lock_guard<std::mutex> guard(claimsMutex);
    claims[rawPath] = claim;
    return claim.folder;
}

void releaseCacheClaim(const std::string& rawPath) {
    Claim claim;
    {
        std::lock_guard<std::mutex> guard(claimsMutex);
        const auto held = claims.find(rawPath);
        if (held == claims.end())
            return;
        claim = held->second;
        claims.erase(held);
    }
    ::close(claim.lock);
    forgetEmptyRecord(claim.folder, stemOf(rawPath));
}

void releaseAllCacheClaims() {
    std::map<std::string, Claim> released;
    {
        std::lock_guard<std::mutex> guard(claimsMutex);
        released.swap(claims);
    }
    for (const auto& [raw, claim] : released) {
        ::close(claim.lock);
        forgetEmptyRecord(claim.folder, stemOf(raw));
    }
}

bool liesInCacheFolder(const std::string& path) {
    const std::string root = cacheRoot();
    const size_t slash = path.rfind('/');
    if (root.empty() || slash == std::string::npos || path.compare(0, root.size(), root) != 0)
        return false;
    const std::string below = path.substr(root.size(), slash + 1 - root.size());
    return below.empty() || (below.back() == '/' && isFolderNumber(below.substr(0, below.size() - 1)));
}

namespace {

// The conversion ending of a file name, where it first occurs; null when none.
const char* conversionEnding(const std::string& name) {
    for (const char* ending : kConversionEndings)
        if (isEndedWithString(name, ending))
            return ending;
    return nullptr;
}

bool wanted(const char* ending, bool dng, bool tiff, bool thumbs) {
    const std::string text = ending;
    if (text == ".dng")
        return dng;
    if (text == ".tiff")
        return tiff;
    return thumbs;
}

// The conversions of one folder by name, and whether each name has a record.
struct Group {
    std::vector<std::string> conversions;
    bool recorded = false;
};

std::map<std::string, Group> groupsIn(const std::string& folder) {
    std::map<std::string, Group> groups;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_directory(error))
            continue;
        const std::string name = entry.path().filename().string();
        if (const char* ending = conversionEnding(name))
            groups[name.substr(0, name.size() - std::strlen(ending))].conversions.push_back(name);
        else if (isEndedWithString(name, kRecordEnding))
            groups[name.substr(0, name.size() - std::strlen(kRecordEnding))].recorded = true;
    }
    return groups;
}

// Sweeps one name's files when no session holds its record (exclusive lock
// refused); the sidecar and record go once no conversion is left.
void sweepGroup(const std::string& folder, const std::string& stem, const Group& group, bool dng,
                bool tiff, bool thumbs) {
    const std::string record = folder + stem + kRecordEnding;
    int lock = -1;
    if (group.recorded) {
        lock = ::open(record.c_str(), O_RDONLY | O_CLOEXEC);
        if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            ::close(lock);
            return;
        }
    }
    size_t left = group.conversions.size();
    for (const std::string& name : group.conversions) {
        const char* ending = conversionEnding(name);
        if (wanted(ending, dng, tiff, thumbs) && DeleteFile((folder + name).c_str()))
            --left;
    }
    if (left == 0) {
        removeSidecars(folder, stem);
        if (group.recorded)
            removeFile(record);
    }
    if (lock >= 0)
        ::close(lock);
}

void sweepFolder(const std::string& folder, bool dng, bool tiff, bool thumbs) {
    removeAbandonedDrafts(folder, "");
    for (const auto& [stem, group] : groupsIn(folder))
        sweepGroup(folder, stem, group, dng, tiff, thumbs);
}

} // namespace

void deleteCachedFiles(bool dng, bool tiff, bool thumbs) {
    if (!dng && !tiff)
        return;
    const std::string root = cacheRoot();
    std::error_code error;
    if (root.empty() || !fs::is_directory(root, error))
        return;
    sweepFolder(root, dng, tiff, thumbs);
    for (const int number : numberedSubfolders(root)) {
        const std::string folder = numberedFolder(root, number);
        sweepFolder(folder, dng, tiff, thumbs);
        ::rmdir(folder.c_str()); // only once empty
    }
}

} // namespace zentavo
