// A file that appears at its path only once it is completely written: it is
// written under a temporary name in the same folder and renamed into place by
// commit(). Until then any earlier file at the path stays as it was, and no
// reader, in this process or another, ever sees the new file half-written.
//
// The temporary name is "<path>.<process id>-<counter>.tmp" (the file name
// part of <path> cut as far as the folder's name limit demands); a process
// killed while writing leaves such a file behind, never a file at <path>.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace zentavo {

class PendingFile {
  public:
    // Creates the temporary file. A path that names a link is taken as the
    // file it points to. It fails (isOpen() false, error() tells why) when the
    // folder cannot take a new file, or when the path names an existing file
    // we may not write to or something other than a file (a folder, a device):
    // those are never replaced.
    explicit PendingFile(const std::string& path);
    ~PendingFile(); // an uncommitted file is removed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    // Buffered writing into the file; null when it cannot be set up.
    std::FILE* stream();
    const std::string& temporaryPath() const { return temporary_; }
    // The errno value of the first failure; 0 while there was none.
    int error() const { return error_; }

    // Flushes, syncs and closes the file, then renames it over the path. An
    // existing file keeps its permissions. False when any step fails: the
    // temporary file is then gone and the path untouched.
    bool commit();
    // As commit(), except that an existing file at the path stays: then the
    // result is false with error() EEXIST.
    bool commitUnlessExists();

  private:
    void create();
    bool finish();
    bool place(bool replaceExisting);
    bool fail(int error);
    void discard();

    std::string target_;
    std::string temporary_;
    int descriptor_ = -1;
    std::FILE* stream_ = nullptr; // owns descriptor_ once made
    int error_ = 0;
};

// Removes the temporary files in `folder` whose names begin with
// `namePrefix` and whose writing process no longer runs: such a file will
// never be complete. Another running process's files stay.
void removeAbandonedDrafts(const std::string& folder, const std::string& namePrefix);

// Puts `content` at `path` through a PendingFile; false, changing nothing at
// `path`, when it cannot be written completely.
bool replaceFile(const std::string& path, std::string_view content);

} // namespace zentavo
