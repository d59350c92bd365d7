/*
 * Keeps the filtered paths and their answers in two lists that are extended and trimmed together.
 */
#include "format/bulk_files.h"

#include <algorithm>

namespace zentavo {

std::vector<std::string> bulkFile;
std::vector<BulkSupport> bulkFileSupport;
std::vector<std::string> bulkFileOriginal;
int32_t bulkMode = 0;
int32_t totalBulkFiles = 0;
int32_t numBulkFiles = 0;
int32_t currentBulkFile = 0;

void addBulkFile(const char* path, int16_t result) {
    // A path already listed keeps its first answer; the new result is dropped.
    if (std::find(bulkFile.begin(), bulkFile.end(), path) != bulkFile.end())
        return;
    if (bulkFile.size() >= kMaxFilteredFiles) {
        // With 4096 entries held, excess is 4096 - 4096 + 1 = 1, which makes room for the new one.
        const auto excess = std::ptrdiff_t(bulkFile.size() - kMaxFilteredFiles + 1);
        bulkFile.erase(bulkFile.begin(), bulkFile.begin() + excess);
        bulkFileSupport.erase(bulkFileSupport.begin(),
                              bulkFileSupport.begin() +
                                  std::min(excess, std::ptrdiff_t(bulkFileSupport.size())));
    }
    bulkFile.emplace_back(path);
    bulkFileSupport.push_back({result, 0, 0});
}

} // namespace zentavo
