// Mutations of raw files for the bad-input sweep: cut, flipped and
// structurally damaged copies of a valid file, each named by a recipe so
// that a finding can be made again from the original file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zentavo::sweep {

using Bytes = std::vector<uint8_t>;

// The recipes that apply to `file`:
//   truncate:N              the first N bytes
//   flip-header:SEED:COUNT  COUNT bytes of the first 64 KB changed
//   flip-data:SEED:COUNT    COUNT bytes after the first 64 KB (the second half when smaller)
//   zero-ifd:K              IFD K claims no entries
//   huge-ifd:K              IFD K claims 65535 entries
//   tag:K:TAG:VALUE         the first value of TAG in IFD K set to VALUE (VALUE "end": the file
//   size) count:K:TAG:VALUE       the value count of TAG in IFD K set to VALUE
// IFDs are numbered in the order the TIFF structure is walked (IFD chain,
// then SubIFDs and EXIF IFDs); files that are no TIFF get no IFD recipes.
std::vector<std::string> recipesFor(const Bytes& file);

// `file` changed as `recipe` says; throws std::invalid_argument for a
// recipe that does not apply.
Bytes applyRecipe(const Bytes& file, const std::string& recipe);

} // namespace zentavo::sweep
