// UTF-8 to the 8-bit Mac Roman encoding, for paths the platform hands out in
// that encoding.
#pragma once

#include <optional>
#include <string>

namespace zentavo {

// Empty when the text is not valid UTF-8 or holds a character Mac Roman
// lacks.
std::optional<std::string> utf8ToMacRoman(const std::string& utf8);

} // namespace zentavo
