/*
 * Turns bytes of uncertain encoding into clean UTF-8 and finds cuts that do not split a character.
 * validUtf8 decodes one sequence at a time, falls back to Latin-1 for a byte that fails, filters
 * the code point and encodes it again. utf8PrefixLength stands apart: it only looks at byte
 * patterns and relies on its input being UTF-8 already.
 */
#include "shared/utf8_text.h"

#include <cstdint>

namespace zentavo {

namespace {

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The code point of the well-formed sequence at `at` and its length, or a
// length of 0 when the bytes there are no UTF-8 (overlong forms, surrogates
// and values past U+10FFFF included).
struct Decoded {
    char32_t codePoint = 0;
    std::size_t length = 0;
};

Decoded decodeAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t value = 0;
    // The lowest value that needs this many bytes; C0 80 decodes to 0, below 0x80, and is refused
    // as overlong.
    char32_t smallest = 0;
    if (lead < 0x80)
        return {lead, 1};
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        return {};
    }
    if (at + length > text.size())
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!isContinuation(byte))
            return {};
        // Each continuation byte adds six bits: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        value = value << 6 | (byte & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {};
    return {value, length};
}

bool isKept(char32_t c, bool keepLineBreaks) {
    if (c == '\t')
        return true;
    if (c == '\n' || c == '\r')
        return keepLineBreaks;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return false;
    return c != 0xFFFE && c != 0xFFFF;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string validUtf8(std::string_view text, bool keepLineBreaks) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        Decoded decoded = decodeAt(text, at);
        if (decoded.length == 0) // not UTF-8: a Latin-1 byte
            decoded = {static_cast<unsigned char>(text[at]), 1};
        if (isKept(decoded.codePoint, keepLineBreaks))
            appendUtf8(out, decoded.codePoint);
        // A failed sequence advances one byte only, so what follows is decoded afresh: E2 82 41
        // yields U+00E2, drops the control U+0082 and keeps "A".
        at += decoded.length;
    }
    return out;
}

std::size_t utf8PrefixLength(std::string_view text, std::size_t limit) {
    if (limit >= text.size())
        return text.size();
    std::size_t length = limit;
    // text[length] is the first byte left out; a continuation byte there means the cut splits a
    // character. With 61 C3 A9 and limit 2, A9 moves the cut back to 1.
    while (length > 0 && isContinuation(static_cast<unsigned char>(text[length])))
        --length;
    return length;
}

} // namespace zentavo
