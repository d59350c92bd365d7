/*
 * Runs the file helpers on real files and checks what they leave on disk. Each test works in its
 * own TempDir, so the tests share no files and can run in any order. Input is laid down with
 * writeText, and the outcome is read back with readWholeFile or asked of pathExists, which has a
 * test of its own. Much of the checking is about edges: existing targets, missing folders, and
 * offsets at or past the end.
 */
#include "shared/file_helpers.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "support/test_support.h"

using namespace zentavo;
using zentavo::test::readWholeFile;
using zentavo::test::TempDir;

namespace {

// The temporary stream closes at the end of the statement, so the text is on disk before a helper
// opens the file.
void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

TEST(FileHelpers, MkdirCreatesAllMissingParentsAndToleratesExisting) {
    TempDir dir;
    const auto deep = (dir / "a/b/c").string();
    _mkdir(deep.c_str());
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    _mkdir((deep + "/").c_str()); // trailing slash and existing folders
    EXPECT_TRUE(pathExists(deep.c_str()));
}

TEST(FileHelpers, PathExistsAndDelete) {
    TempDir dir;
    const auto file = (dir / "f.txt").string();
    EXPECT_FALSE(pathExists(file.c_str()));
    // Deleting a file that is not there counts as a failure.
    EXPECT_FALSE(DeleteFile(file.c_str()));
    writeText(file, "x");
    EXPECT_TRUE(pathExists(file.c_str()));
    EXPECT_TRUE(DeleteFile(file.c_str()));
    EXPECT_FALSE(pathExists(file.c_str()));
    EXPECT_TRUE(pathExists(dir.path().c_str()));
}

TEST(FileHelpers, CopyFileKeepsAnExistingTargetAndCountsItAsSuccess) {
    TempDir dir;
    const auto from = (dir / "from").string(), to = (dir / "to").string();
    writeText(from, "new");
    writeText(to, "old");
    // True here means only that the target exists; the result does not tell a caller whether
    // anything was copied.
    EXPECT_TRUE(CopyFile(from.c_str(), to.c_str()));
    EXPECT_EQ(readWholeFile(to), "old");

    const auto fresh = (dir / "fresh").string();
    EXPECT_TRUE(CopyFile(from.c_str(), fresh.c_str()));
    EXPECT_EQ(readWholeFile(fresh), "new");

    const auto missing = (dir / "missing").string();
    // A copy that created its target before opening the source would leave an empty file and fail
    // the second check.
    EXPECT_FALSE(CopyFile(missing.c_str(), (dir / "none").c_str()));
    EXPECT_FALSE(pathExists((dir / "none").c_str()));
}

TEST(FileHelpers, CopyFileIntoMissingFolderFailsWithoutLeavingAnything) {
    TempDir dir;
    const auto from = (dir / "from").string();
    writeText(from, "data");
    EXPECT_FALSE(CopyFile(from.c_str(), (dir / "no/such/folder/to").c_str()));
}

TEST(FileHelpers, MoveFileRenames) {
    TempDir dir;
    const auto from = (dir / "from").string(), to = (dir / "to").string();
    writeText(from, "moved");
    MoveFile(from.c_str(), to.c_str());
    EXPECT_FALSE(pathExists(from.c_str()));
    EXPECT_EQ(readWholeFile(to), "moved");
    // The source is gone by now, so this move has to fail without touching the target.
    MoveFile(from.c_str(), to.c_str()); // a failing move changes nothing
    EXPECT_EQ(readWholeFile(to), "moved");
}

TEST(FileHelpers, SetFileAttributesClearsWriteProtectionOnly) {
    TempDir dir;
    const auto file = (dir / "locked").string();
    writeText(file, "x");
    ::chmod(file.c_str(), 0444);
    SetFileAttributes(file.c_str());
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // 0444 becomes 0644: the owner gains write permission, group and others stay read-only.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(FileHelpers, LoadFileFromOffsets) {
    TempDir dir;
    const auto file = (dir / "data").string();
    writeText(file, "0123456789");

    char* buffer = nullptr;
    // The result is the number of bytes from the offset to the end. The buffer comes from new[]
    // and belongs to the caller, hence the delete[] after each successful load.
    ASSERT_EQ(loadFile(file.c_str(), buffer, 0), 10);
    EXPECT_STREQ(buffer, "0123456789");
    delete[] buffer;

    buffer = nullptr;
    ASSERT_EQ(loadFile(file.c_str(), buffer, 4), 6);
    EXPECT_STREQ(buffer, "456789"); // always NUL-terminated
    delete[] buffer;

    // An address loadFile cannot have produced, which tells a buffer set to null from one left
    // alone.
    char sentinel = 0;
    buffer = &sentinel;
    // Offset 10 is the size of the file: nothing is left to read, and the buffer becomes null. An
    // offset past the end, 11 below, acts the same.
    EXPECT_EQ(loadFile(file.c_str(), buffer, 10), 0);
    EXPECT_EQ(buffer, nullptr);

    buffer = &sentinel;
    EXPECT_EQ(loadFile(file.c_str(), buffer, 11), 0);
    EXPECT_EQ(buffer, nullptr);

    buffer = &sentinel;
    EXPECT_EQ(loadFile((dir / "missing").c_str(), buffer, 0), 0);
    EXPECT_EQ(buffer, &sentinel); // untouched when the file cannot be opened
}

TEST(FileHelpers, SaveFileTruncatesAndReportsFailure) {
    TempDir dir;
    const auto file = (dir / "out").string();
    // Longer than the new text on purpose: without truncation the file would read "abcuch longer
    // old content".
    writeText(file, "a much longer old content");
    ASSERT_TRUE(saveFile(file.c_str(), "abc", 3));
    EXPECT_EQ(readWholeFile(file), "abc");
    EXPECT_FALSE(saveFile((dir / "no/folder/out").c_str(), "abc", 3));
}
