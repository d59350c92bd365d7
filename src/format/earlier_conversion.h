// Finding a file converted earlier that may stand in for a raw file, so that
// opening it again needs no conversion.
#pragma once

#include <string>

namespace zentavo {

// The first earlier conversion of `rawPath`: a DNG beside it (or in its
// "dng/" or "tiff/" subfolder), a TIFF there that this plug-in wrote (never
// a picture the user exported under the raw file's name), or a conversion in
// the cache folder whose record names this raw file as it is now. Empty when
// there is none.
std::string earlierConvertedFile(const char* rawPath);

// Whether the TIFF at `path` names this plug-in in its Software tag, as every
// version of it has written.
bool isOurTiff(const char* path);

} // namespace zentavo
