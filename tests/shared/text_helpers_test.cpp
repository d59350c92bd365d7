/*
 * Pins down the edge cases of the C string helpers and the product strings: what is returned, what
 * the caller's buffer holds afterwards, and which inputs are refused. Several helpers write into a
 * buffer that the caller supplies, so the tests pass arrays with enough room and also check the
 * content left after a false result. The tests share no state and can run in any order.
 */
#include "shared/text_helpers.h"

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "shared/product.h"

using namespace zentavo;

TEST(TextHelpers, SprintfSTruncatesAndAlwaysTerminates) {
    char text[8];
    // Filling the buffer with 'x' leaves no zero byte in it, so the terminator found later must
    // come from sprintf_s. "abcdef-42" needs nine characters, but seven and the terminator fit,
    // giving "abcdef-".
    std::memset(text, 'x', sizeof text);
    sprintf_s(text, sizeof text, "%s-%d", "abcdef", 42);
    EXPECT_STREQ(text, "abcdef-");
    EXPECT_EQ(sprintf_s(text, sizeof text, "%d", 7), text);
    EXPECT_STREQ(text, "7");
}

// Inserted text is not searched again: "-" becomes "--" without looping. In "aaa" the first two
// letters are replaced and the last, with no partner, stays, giving "xyza".
TEST(TextHelpers, ReplaceString) {
    struct Case {
        const char *text, *find, *replacement, *expected;
    };
    const Case cases[] = {
        {"a-b-c", "-", "--", "a--b--c"},
        {"aaaa", "aa", "b", "bb"}, // non-overlapping, left to right
        {"aaa", "aa", "xyz", "xyza"},
        {"no match", "zz", "y", "no match"},
        {"keep", "", "y", "keep"}, // empty find: plain copy
        {"%20%20", "%20", " ", "  "},
        {"", "a", "b", ""},
        {"abcabc", "abc", "", ""},
    };
    for (const Case& c : cases) {
        // The result is a new array that the caller owns, even when nothing was replaced, and it
        // has to be released with delete[].
        std::unique_ptr<char[]> result(replaceString(c.text, c.find, c.replacement));
        ASSERT_NE(result, nullptr);
        EXPECT_STREQ(result.get(), c.expected) << c.text << " / " << c.find;
    }
}

TEST(TextHelpers, ToLowerCaseTouchesAsciiCapitalsOnly) {
    // An array and not a pointer to a literal, because the text is changed in place. The bytes C3
    // 84 are one non-ASCII capital in UTF-8 and must stay as they are.
    char text[] = "NIKON D70 \xC3\x84-Ab";
    EXPECT_EQ(toLowerCase(text), 1);
    EXPECT_STREQ(text, "nikon d70 \xC3\x84-ab");
}

TEST(TextHelpers, RemoveEndingSpacesNeverRemovesTheFirstCharacter) {
    struct Case {
        const char *text, *expected;
    };
    // Three spaces shrink to one, because the first character stays even if it is a space. A tab
    // is not removed and stops the trimming.
    const Case cases[] = {{"abc  ", "abc"}, {"   ", " "}, {" ", " "},
                          {"", ""},         {"a b", "a b"}, {"a\t ", "a\t"}};
    for (const Case& c : cases) {
        char text[16];
        std::strcpy(text, c.text);
        removeEndingSpaces(text);
        EXPECT_STREQ(text, c.expected) << '"' << c.text << '"';
    }
}

TEST(TextHelpers, IsEndedWithStringUsesTheFirstOccurrence) {
    EXPECT_TRUE(isEndedWithString("a.TIF", ".tif"));
    EXPECT_TRUE(isEndedWithString("/x/photo.Dng", ".DNG"));
    // The first ".tif" is at index 1 and more text follows it, so the answer is false although the
    // text does end that way.
    EXPECT_FALSE(isEndedWithString("a.tif.tif", ".tif"));
    EXPECT_FALSE(isEndedWithString("a.tiff", ".tif"));
    EXPECT_FALSE(isEndedWithString("tif", ".tif"));
}

TEST(TextHelpers, RetrieveFilenameAndWithoutExtension) {
    char name[64];
    EXPECT_TRUE(retrieveFilename("/a/b/photo.nef", name));
    EXPECT_STREQ(name, "photo.nef");
    EXPECT_TRUE(retrieveFilename("photo.nef", name));
    EXPECT_STREQ(name, "photo.nef");
    // A path ending in a slash counts as success with an empty name; only the empty path is
    // refused.
    EXPECT_TRUE(retrieveFilename("/a/b/", name));
    EXPECT_STREQ(name, "");
    EXPECT_FALSE(retrieveFilename("", name));

    EXPECT_TRUE(retrieveFilenameNoExt("/a/b/photo.nef", name));
    EXPECT_STREQ(name, "photo");
    EXPECT_TRUE(retrieveFilenameNoExt("/a.dir/b/photo.tar.gz", name));
    EXPECT_STREQ(name, "photo.tar");
    // False means that no extension was found, yet the buffer still receives the whole name. Of
    // several extensions only the last is removed, as "photo.tar" shows above.
    EXPECT_FALSE(retrieveFilenameNoExt("/a/b/README", name));
    EXPECT_STREQ(name, "README");
    EXPECT_FALSE(retrieveFilenameNoExt("/a.b/README", name)); // a dot in a folder is no extension
    EXPECT_STREQ(name, "README");
}

TEST(TextHelpers, RetrieveFolderIntoSeparateBufferOrInPlace) {
    char folder[64];
    char path[64] = "/a/b/c.nef";
    EXPECT_TRUE(retrieveFolder(path, folder));
    EXPECT_STREQ(folder, "/a/b/");
    EXPECT_STREQ(path, "/a/b/c.nef");

    std::strcpy(path, "/a/b/");
    EXPECT_TRUE(retrieveFolder(path, folder));
    EXPECT_STREQ(folder, "/a/b/");

    // Without a slash there is no folder to return, so the result is false.
    std::strcpy(path, "c.nef");
    EXPECT_FALSE(retrieveFolder(path, folder));
    std::strcpy(path, "");
    EXPECT_FALSE(retrieveFolder(path, folder));

    std::strcpy(path, "/a/b/c.nef");
    // A null buffer, like passing the path itself, cuts the path in place after its last slash.
    EXPECT_TRUE(retrieveFolder(path, nullptr));
    EXPECT_STREQ(path, "/a/b/");
    std::strcpy(path, "/x/y.nef");
    EXPECT_TRUE(retrieveFolder(path, path));
    EXPECT_STREQ(path, "/x/");
}

TEST(Product, NameAndVersion) {
    EXPECT_STREQ(getProductName(), "Zentavo");
    // The version text includes the product name, so callers need not put the name in front.
    EXPECT_STREQ(getProductVersion(), "Zentavo 3.10");
}
