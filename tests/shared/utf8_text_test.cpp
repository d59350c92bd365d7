/*
 * Two tables of byte strings check validUtf8, which has to turn arbitrary input into valid UTF-8,
 * and utf8PrefixLength, which has to cut text at a byte limit without splitting a character.
 */
#include "shared/utf8_text.h"

#include <gtest/gtest.h>
#include <string>

using namespace zentavo;

TEST(Utf8Text, InvalidBytesAreLatin1AndControlsGo) {
    // Literals are split after some escapes because a hex escape takes every hex digit that
    // follows: "\x01b" would be the single byte 0x1B. In the cut sequence, E2 becomes C3 A2, while
    // 82 read as Latin-1 is a C1 control and goes.
    const struct {
        std::string in;
        bool keepLineBreaks;
        std::string out;
    } cases[] = {
        {"plain ASCII", false, "plain ASCII"},
        {"18\xB0 f/2", false, "18\xC2\xB0 f/2"},                  // Latin-1 degree sign
        {"Caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x93\xB7", false, "Caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x93\xB7"},
        {"a\x01" "b\x1F" "c\x7F" "d", false, "abcd"},            // C0 and DEL
        {"tab\there", false, "tab\there"},
        {"two\nlines\r\n", false, "twolines"},
        {"two\nlines\r\n", true, "two\nlines\r\n"},
        {"c1 \xC2\x85 and \x85", false, "c1  and "},             // C1 controls, either way
        {"\xC0\xAF", false, "\xC3\x80\xC2\xAF"},                  // overlong slash: two Latin-1
        {"\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0"},              // surrogate: Latin-1, C1 dropped
        {"cut \xE2\x82", false, "cut \xC3\xA2"},                  // sequence cut at the end
        {"\xEF\xBF\xBE\xEF\xBF\xBD", false, "\xEF\xBF\xBD"},      // U+FFFE goes, U+FFFD stays
        {"\xF4\x90\x80\x80", false, "\xC3\xB4"},                  // past U+10FFFF
        {"\xFF\xFE", false, "\xC3\xBF\xC3\xBE"},
    };
    for (const auto& example : cases)
        EXPECT_EQ(validUtf8(example.in, example.keepLineBreaks), example.out) << example.in;
}

TEST(Utf8Text, PrefixNeverEndsInsideACharacter) {
    const std::string text = "ab\xC2\xB0\xE2\x82\xAC"; // a b ° €
    // The degree sign fills bytes 2-3 and the euro sign bytes 4-6, so limit 3 falls back to 2, and
    // limits 5 and 6 to 4.
    const struct {
        std::size_t limit;
        std::size_t length;
    } cases[] = {{0, 0}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {6, 4}, {7, 7}, {100, 7}};
    for (const auto& example : cases)
        EXPECT_EQ(utf8PrefixLength(text, example.limit), example.length) << example.limit;
}
