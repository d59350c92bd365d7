// Files the host has asked about, and the counters of a multi-file open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zentavo {

struct BulkSupport {
    int16_t filterResult = 0; // Camera Raw's filter-file answer; 0 = it reads the file
    int32_t usedConverter = 0;
    int32_t saveToTemp = 0;
};

extern std::vector<std::string> bulkFile;
extern std::vector<BulkSupport> bulkFileSupport;
extern int32_t bulkMode;
extern int32_t totalBulkFiles;
extern int32_t numBulkFiles;
extern int32_t currentBulkFile;

// Records a filtered file and Camera Raw's answer, once per path.
void addBulkFile(const char* path, int16_t result);

} // namespace zentavo
