// Files that appear only once complete: what a reader sees at the path before,
// during and after the write, on success, failure and a full disk.
#include "shared/file_helpers.h"
#include "shared/pending_file.h"
#include "support/test_support.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zentavo;
using zentavo::test::readWholeFile;
using zentavo::test::TempDir;

namespace {

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so the text is on disk for the next check. An earlier file is truncated.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Lists every entry, hidden names included, so a forgotten temporary file shows up whatever its
// name. The set makes the comparison independent of directory order.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// False when there is no stream or when fewer bytes were taken than given. True does not prove
// that the bytes are on disk: stdio may still hold them in its buffer, so an error can come to
// light only at the commit.
bool writeThroughStream(PendingFile& file, const std::string& text) {
    std::FILE* out = file.stream();
    return out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

// "<digits>.tmp": the counter and the ending of a temporary name.
bool isCounterAndEnding(const std::string& text) {
    // Uses the first dot, so everything before it has to be digits: "12.tmp" passes, while ".tmp"
    // fails for lack of a counter and "1.2.tmp" fails because the rest is ".2.tmp".
    const std::size_t dot = text.find('.');
    return dot != std::string::npos && dot > 0 && text.substr(dot) == ".tmp" &&
           std::all_of(text.begin(), text.begin() + long(dot), ::isdigit);
}

// The mask keeps the permission bits and drops the file type. A failed stat gives 0, which no
// expected mode here equals.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

// Both cases follow the same path: open, write, look at the folder, commit, look again. With an
// earlier file, its content must stay readable until the commit and its mode must carry over to
// the new file.
TEST(PendingFile, TheFileAppearsOnlyWhenCommitted) {
    struct Case {
        const char* name;
        bool earlierFile;
    } cases[] = {{"new file", false}, {"earlier file replaced", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path path = dir / "IMG_1.tiff";
        if (c.earlierFile) {
            writeText(path, "earlier");
            ::chmod(path.c_str(), 0640);
        }
        PendingFile file(path.string());
        ASSERT_TRUE(file.isOpen()) << std::strerror(file.error());
        ASSERT_TRUE(writeThroughStream(file, "complete content"));
        // While it is written, the path shows the earlier state only.
        EXPECT_EQ(fs::exists(path), c.earlierFile);
        if (c.earlierFile) {
            EXPECT_EQ(readWholeFile(path), "earlier");
        }
        // The temporary file sits in the target's own folder and therefore normally on the same
        // file system, which a rename needs.
        EXPECT_EQ(fs::path(file.temporaryPath()).parent_path(), dir.path());
        // Before the commit the folder holds the temporary file, plus the earlier one if there was
        // any: 2 or 1 entries.
        EXPECT_EQ(namesIn(dir.path()).size(), c.earlierFile ? 2u : 1u);

        ASSERT_TRUE(file.commit());
        EXPECT_EQ(readWholeFile(path), "complete content");
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"IMG_1.tiff"});
        if (c.earlierFile) {
            // 0640 was set on the earlier file only, so the replacement must have taken the mode
            // over from it.
            EXPECT_EQ(modeOf(path), 0640u);
        }
    }
}

// The inner block ends the PendingFile's life without a commit. Its destructor has to remove the
// temporary file and leave the path as it was, whether or not a file stood there.
TEST(PendingFile, AnUncommittedFileLeavesNothing) {
    for (const bool earlierFile : {false, true}) {
        SCOPED_TRACE(earlierFile ? "earlier file" : "no earlier file");
        TempDir dir;
        const fs::path path = dir / "IMG_1.dng";
        if (earlierFile)
            writeText(path, "earlier");
        {
            PendingFile file(path.string());
            ASSERT_TRUE(writeThroughStream(file, "half of it"));
        }
        EXPECT_EQ(namesIn(dir.path()),
                  earlierFile ? std::set<std::string>{"IMG_1.dng"} : std::set<std::string>{});
        if (earlierFile) {
            EXPECT_EQ(readWholeFile(path), "earlier");
        }
    }
}

// The cache sweep deletes files ending in .dng, .tiff or .thumb.jpg and the
// reuse check opens them: a temporary name must never end like that, and two
// writers of one path must never share one.
TEST(PendingFile, TemporaryNamesAreUniqueAndNeverLookLikeOutputs) {
    TempDir dir;
    // With ".tiff" this makes a name of 255 bytes, the usual limit for one name. Nothing can be
    // appended to it, so the temporary name has to shorten it.
    const std::string longName(250, 'n');
    for (const std::string& name :
         std::vector<std::string>{"IMG_1.dng", "IMG_1.thumb.jpg", longName + ".tiff"}) {
        SCOPED_TRACE(name.substr(0, 20));
        const fs::path path = dir / name;
        // Both writers are open at once in one process, so the process id cannot tell them apart;
        // the counter has to.
        PendingFile first(path.string()), second(path.string());
        ASSERT_TRUE(first.isOpen() && second.isOpen()) << std::strerror(first.error());
        EXPECT_NE(first.temporaryPath(), second.temporaryPath());
        // For process 321 the mark is ".321-", and a temporary name then reads like
        // "IMG_1.dng.321-7.tmp".
        const std::string processMark = "." + std::to_string(getpid()) + "-";
        for (const PendingFile* file : {&first, &second}) {
            const std::string temporary = fs::path(file->temporaryPath()).filename().string();
            // Searches from the end, because the final name leads and could itself contain the
            // same characters.
            const std::size_t mark = temporary.rfind(processMark);
            ASSERT_NE(mark, std::string::npos) << temporary;
            EXPECT_TRUE(isCounterAndEnding(temporary.substr(mark + processMark.size())))
                << temporary;
            EXPECT_LE(temporary.size(), 255u);
            // The final name leads, cut only where the name limit demands.
            const std::string lead = name.size() < 200 ? name + "." : name.substr(0, 200);
            // For "IMG_1.dng" the name must start with "IMG_1.dng."; for the 255-byte name only
            // the first 200 bytes are required, which leaves room for the mark, counter and
            // ending.
            EXPECT_EQ(temporary.substr(0, lead.size()), lead);
        }
        ASSERT_TRUE(writeThroughStream(first, "first") && writeThroughStream(second, "second"));
        ASSERT_TRUE(first.commit());
        ASSERT_TRUE(second.commit());
        // Both commits succeed and the later one wins, although both files were opened before
        // either commit.
        EXPECT_EQ(readWholeFile(path), "second");
    }
    // Three final names were used in this folder, so three entries mean that all six temporary
    // files are gone.
    EXPECT_EQ(namesIn(dir.path()).size(), 3u);
}

// Opening already fails for a folder or a pipe, each with its own error code, and a commit on the
// unopened file returns false. The last checks show that both entries kept their kind and that no
// temporary file was added.
TEST(PendingFile, WhatIsNoFileOfOursIsNeverReplaced) {
    TempDir dir;
    fs::create_directory(dir / "folder.tiff");
    ASSERT_EQ(::mkfifo((dir / "pipe.tiff").c_str(), 0600), 0);
    struct Case {
        const char* name;
        int error;
    } cases[] = {{"folder.tiff", EISDIR}, {"pipe.tiff", EEXIST}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PendingFile file((dir / c.name).string());
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(file.error(), c.error);
        EXPECT_FALSE(file.commit());
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder.tiff"));
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.tiff"));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"folder.tiff", "pipe.tiff"}));
}

// The write must go through the link to its target. Renaming a new file onto the link's own path
// would replace the link and leave the old settings in "dotfiles".
TEST(PendingFile, ALinkKeepsPointingAtTheReplacedFile) {
    TempDir dir;
    fs::create_directory(dir / "dotfiles");
    writeText(dir / "dotfiles" / "Zentavo.ini", "old settings");
    fs::create_symlink(dir / "dotfiles" / "Zentavo.ini", dir / "Zentavo.ini");
    ASSERT_TRUE(replaceFile((dir / "Zentavo.ini").string(), "new settings"));
    EXPECT_TRUE(fs::is_symlink(dir / "Zentavo.ini"));
    EXPECT_EQ(readWholeFile(dir / "dotfiles" / "Zentavo.ini"), "new settings");
    EXPECT_EQ(namesIn(dir / "dotfiles"), std::set<std::string>{"Zentavo.ini"});
}

// Both writers open while the path is still free, so the existence check has to happen at the
// commit. The loser reports EEXIST, and its temporary file is already gone although the object
// still lives.
TEST(PendingFile, CommitUnlessExistsKeepsAnExistingFile) {
    TempDir dir;
    const fs::path path = dir / "IMG_1.xmp";
    PendingFile first(path.string()), second(path.string());
    ASSERT_TRUE(writeThroughStream(first, "first") && writeThroughStream(second, "second"));
    ASSERT_TRUE(first.commitUnlessExists());
    EXPECT_FALSE(second.commitUnlessExists());
    EXPECT_EQ(second.error(), EEXIST);
    EXPECT_EQ(readWholeFile(path), "first");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"IMG_1.xmp"});
}

// A reader of the path sees one whole version or another, never a mix or a
// part, however the writers interleave.
TEST(PendingFile, ReadersNeverSeeAPartialFile) {
    TempDir dir;
    const fs::path path = dir / "IMG_1.dng";
    // The versions differ in letter and length, so a truncated file or a mixture of the two equals
    // neither.
    const std::string versions[] = {std::string(300000, 'a'), std::string(200000, 'b')};
    // The file has to exist before the first read; otherwise a read of the missing path would
    // count as partial.
    ASSERT_TRUE(replaceFile(path.string(), versions[0]));
    std::atomic<bool> writing{true};
    std::atomic<int> failedWrites{0};
    std::vector<std::thread> writers;
    for (const std::string& version : versions)
        writers.emplace_back([&, version] {
            // Two writers with 40 rounds each make 80 replacements of the same path while the main
            // thread reads.
            for (int i = 0; i < 40; ++i)
                if (!replaceFile(path.string(), version))
                    ++failedWrites;
        });
    // Waits for the writers on a thread of its own so that the main thread can keep reading until
    // the last write is done. The writers list is complete before this thread starts and is not
    // changed afterwards.
    std::thread stopper([&] {
        for (std::thread& writer : writers)
            writer.join();
        writing = false;
    });
    int reads = 0, partial = 0;
    while (writing) {
        const std::string seen = readWholeFile(path);
        ++reads;
        // The comparison adds 1 for content that matches neither version.
        partial += seen != versions[0] && seen != versions[1];
    }
    // A std::thread that is still joinable when destroyed ends the process, so this join is needed
    // even though the flag is already down.
    stopper.join();
    EXPECT_EQ(failedWrites, 0);
    EXPECT_EQ(partial, 0) << "of " << reads << " reads";
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"IMG_1.dng"});
}

// Every writer through the helper on a file system that runs out of space: the
// earlier file stays byte for byte, and no temporary file is left.
TEST(PendingFile, AFullFileSystemKeepsTheEarlierFile) {
    ZENTAVO_SMALL_FILE_SYSTEM(disk, 1 << 20);
    // 2 MiB on a file system of 1 MiB: the write has to run out of space.
    const std::string big(2 << 20, 'x');
    // The source for CopyFile lies in an ordinary temporary folder, because it would not fit on
    // the small disk.
    TempDir source;
    writeText(source / "big", big);
    const fs::path path = disk / "IMG_1.tiff";
    struct Case {
        const char* name;
        // One signature for all writers lets the loop treat them alike; lambdas without captures
        // convert to this pointer. Each uses either the text or the source file.
        bool (*write)(const fs::path& path, const std::string& text, const fs::path& source);
        bool keepsExisting; // CopyFile never replaces, so it counts an existing file as done
    } cases[] = {
        {"stream",
         [](const fs::path& path, const std::string& text, const fs::path&) {
             // Committed even after the failed write: the commit must see it.
             PendingFile file(path.string());
             const bool streamed = writeThroughStream(file, text);
             const bool committed = file.commit();
             EXPECT_FALSE(streamed);
             // The error is read after the commit and must still be the ENOSPC of the failed
             // write.
             EXPECT_EQ(file.error(), ENOSPC);
             return committed;
         },
         false},
        {"replaceFile",
         [](const fs::path& path, const std::string& text, const fs::path&) {
             return replaceFile(path.string(), text);
         },
         false},
        {"saveFile",
         [](const fs::path& path, const std::string& text, const fs::path&) {
             return saveFile(path.c_str(), text.data(), int32_t(text.size()));
         },
         false},
        {"CopyFile",
         [](const fs::path& path, const std::string&, const fs::path& source) {
             return CopyFile(source.c_str(), path.c_str());
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without an earlier file, nothing may remain after the failure. With one, its content
        // must survive and be the only entry. The path is prepared anew each time, so no run
        // depends on the one before.
        for (const bool earlierFile : {false, true}) {
            if (earlierFile)
                writeText(path, "earlier conversion");
            else
                fs::remove(path);
            const bool written = c.write(path, big, source / "big");
            // True only for CopyFile with an earlier file, where it reports success without
            // copying. In the other seven runs the write must fail.
            EXPECT_EQ(written, earlierFile && c.keepsExisting);
            if (earlierFile) {
                EXPECT_EQ(readWholeFile(path), "earlier conversion");
                EXPECT_EQ(namesIn(disk.path()), std::set<std::string>{"IMG_1.tiff"});
            } else {
                EXPECT_TRUE(namesIn(disk.path()).empty());
            }
        }
    }
}
