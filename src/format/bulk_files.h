// Files the host has asked about, and the counters of a multi-file open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zentavo {

struct BulkSupport {
    int16_t filterResult = 0; // Camera Raw's filter-file answer; 0 = it reads the file
    int32_t usedConverter = 0;
    int32_t saveToTemp = 0;
};

// Outside a batch: the files filtered so far, each once. During a batch: the
// files Camera Raw is to open, in the host's order, converted ones by the
// converted file's path. bulkFileSupport runs parallel to it.
extern std::vector<std::string> bulkFile;
extern std::vector<BulkSupport> bulkFileSupport;
// The raw files of the current batch, in the host's order.
extern std::vector<std::string> bulkFileOriginal;
extern int32_t bulkMode;
extern int32_t totalBulkFiles;
extern int32_t numBulkFiles;
extern int32_t currentBulkFile;

// The host filters every file right before its multi-file call, so only the
// latest entries matter; older ones go first once this many are kept, which
// bounds the lists over a long session of single opens.
constexpr size_t kMaxFilteredFiles = 4096;

// Records a filtered file and Camera Raw's answer, once per path.
void addBulkFile(const char* path, int16_t result);

} // namespace zentavo
