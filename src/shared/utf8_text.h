// Texts from raw files (maker notes, EXIF strings, hand-edited sidecars) made
// fit for XML, which must be well-formed UTF-8 without control characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zentavo {

// `text` as valid UTF-8: every byte that does not start a well-formed UTF-8
// sequence is taken as a Latin-1 character, and control characters (C0, DEL
// and C1) are dropped except tab, and line feed and carriage return when
// `keepLineBreaks`. Code points XML cannot hold (U+FFFE, U+FFFF) go too.
std::string validUtf8(std::string_view text, bool keepLineBreaks);

// The length of the longest start of the UTF-8 `text` of at most `limit`
// bytes that does not end inside a character.
std::size_t utf8PrefixLength(std::string_view text, std::size_t limit);

} // namespace zentavo
