/*
 * Checks the conversion of paths to FSRef values and back, including the status codes for missing
 * files, bad arguments and short buffers. FSPathMakeRef makes a reference from an existing file or
 * folder, and pathOf asks FSRefMakePath for the path again with a chosen buffer size. Files live
 * in a TempDir for each test.
 */
#include "os/file_refs.h"
#include "support/test_support.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

using zentavo::test::TempDir;

// The pointer is valid only while the string lives. A temporary argument lasts until the end of
// the full expression, so it may be used inside a call but not stored.
const uint8_t* bytes(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.c_str());
}

std::string pathOf(const FSRef& ref, uint32_t size, OSStatus& status) {
    // Filled with a non-zero byte so that a missing terminator shows up as extra characters.
    // Because the text is read up to the first zero, a failing call must itself store an empty
    // string for the checks on "" to hold.
    std::string buffer(size, '\x7f');
    status = FSRefMakePath(&ref, reinterpret_cast<uint8_t*>(buffer.data()), size);
    return size ? std::string(buffer.c_str()) : std::string();
}

TEST(FileRefs, RoundTripOfAFileAndAFolder) {
    TempDir dir;
    const std::string file = (dir / "a b.dng").string();
    std::ofstream(file) << "x";
    FSRef ref;
    // Starts with the opposite of the expected answer, so the check proves that the call wrote it.
    bool isDirectory = true;
    ASSERT_EQ(FSPathMakeRef(bytes(file), &ref, &isDirectory), 0);
    EXPECT_FALSE(isDirectory);
    OSStatus status;
    EXPECT_EQ(pathOf(ref, 260, status), file);
    EXPECT_EQ(status, 0);

    ASSERT_EQ(FSPathMakeRef(bytes(dir.path().string() + "/"), &ref, &isDirectory), 0);
    EXPECT_TRUE(isDirectory);
    EXPECT_EQ(pathOf(ref, 512, status), dir.path().string());
}

TEST(FileRefs, RelativeAndUnnormalisedPathsBecomeAbsolute) {
    TempDir dir;
    std::ofstream(dir / "f.txt") << "x";
    const std::string messy = (dir.path() / "sub" / ".." / "f.txt").string();
    // The folder has to exist before the reference is made, since the file system can only walk
    // "sub/.." through a real folder.
    std::filesystem::create_directory(dir / "sub");
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(bytes(messy), &ref, nullptr), 0);
    OSStatus status;
    EXPECT_EQ(pathOf(ref, 512, status), (dir / "f.txt").string());
}

TEST(FileRefs, AMissingFileHasNoReference) {
    TempDir dir;
    FSRef ref;
    std::memset(&ref, 0xAB, sizeof ref);
    EXPECT_EQ(FSPathMakeRef(bytes((dir / "missing.cr2").string()), &ref, nullptr), fnfErr);
    // An empty path counts as a file that is not there, whereas a null pointer is a wrong
    // argument.
    EXPECT_EQ(FSPathMakeRef(bytes(""), &ref, nullptr), fnfErr);
    EXPECT_EQ(FSPathMakeRef(nullptr, &ref, nullptr), paramErr);
}

TEST(FileRefs, TheBufferLimitCountsTheTerminator) {
    TempDir dir;
    const std::string file = (dir / "limit.nef").string();
    std::ofstream(file) << "x";
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(bytes(file), &ref, nullptr), 0);
    OSStatus status;
    // A path of 20 characters needs a buffer of 21: that size succeeds, and 20 gives
    // kPathTooLongErr with no shortened path.
    EXPECT_EQ(pathOf(ref, uint32_t(file.size() + 1), status), file);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(pathOf(ref, uint32_t(file.size()), status), "");
    EXPECT_EQ(status, kPathTooLongErr);
}

TEST(FileRefs, AReferenceToADeletedFileFails) {
    TempDir dir;
    const std::string file = (dir / "gone.arw").string();
    std::ofstream(file) << "x";
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(bytes(file), &ref, nullptr), 0);
    // The reference was valid when it was made; the loss is noticed when it is turned back into a
    // path.
    std::filesystem::remove(file);
    OSStatus status;
    EXPECT_EQ(pathOf(ref, 512, status), "");
    EXPECT_EQ(status, fnfErr);
}

TEST(FileRefs, ForeignOrZeroReferencesAreRejected) {
    FSRef ref;
    std::memset(&ref, 0, sizeof ref);
    OSStatus status;
    EXPECT_EQ(pathOf(ref, 512, status), "");
    // A reference that FSPathMakeRef did not fill is a wrong argument, not a missing file, so the
    // code differs from that of a deleted file.
    EXPECT_EQ(status, paramErr);
    uint8_t one = 0;
    EXPECT_EQ(FSRefMakePath(nullptr, &one, 1), paramErr);
}

} // namespace
