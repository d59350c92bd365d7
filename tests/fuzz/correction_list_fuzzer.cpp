// The raw-correction list "ZentavoCorrection.ini": loaded, every entry looked
// up as the converter does, saved and loaded again.
#include "fuzz_support.h"
#include "metadata/raw_correction.h"

#include <cctype>
#include <string>
#include <vector>

using namespace zentavo;

namespace {

constexpr size_t kLineLimit = 254; // characters the reader takes of one line

bool sameEntry(const RAWCORRECT& a, const RAWCORRECT& b) {
    return a.make == b.make && a.model == b.model && a.badColorFix == b.badColorFix &&
           std::equal(a.cropMargins, a.cropMargins + 4, b.cropMargins) &&
           a.fourColorSensor == b.fourColorSensor;
}

void checkEntry(const RAWCORRECT& entry) {
    FUZZ_CHECK(entry.badColorFix >= 0 && entry.badColorFix <= 13);
    for (const int margin : entry.cropMargins)
        FUZZ_CHECK(margin >= 0);
    FUZZ_CHECK(entry.fourColorSensor <= 1);
}

// The last entry naming the camera is the one the converter gets.
void checkLookup(const RAWCORRECT& entry) {
    int badColorFix = -2, margins[4] = {-2, -2, -2, -2}, fourColor = -2;
    const bool found =
        getRawCorrection(entry.make.c_str(), entry.model.c_str(), &badColorFix, margins, &fourColor);
    if (entry.make.empty() && entry.model.empty()) {
        FUZZ_CHECK(!found && badColorFix == -2);
        return;
    }
    // Names with a NUL byte inside cannot be asked for by the converter.
    if (entry.make.find('\0') != std::string::npos || entry.model.find('\0') != std::string::npos)
        return;
    FUZZ_CHECK(found);
    const RAWCORRECT* last = nullptr;
    for (const RAWCORRECT& other : rawCorrection)
        if (other.make == entry.make && other.model == entry.model)
            last = &other;
    FUZZ_CHECK(last && badColorFix == last->badColorFix && fourColor == last->fourColorSensor);
    for (int side = 0; side < 4; ++side)
        FUZZ_CHECK(margins[side] == last->cropMargins[side]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rawCorrection.clear();
    const std::string path = fuzz::writeScratchFile("ZentavoCorrection.ini", data, size);
    FUZZ_CHECK(readCorrectionFile(path.c_str()));
    for (const RAWCORRECT& entry : rawCorrection) {
        checkEntry(entry);
        checkLookup(entry);
    }

    // The dialog saves the list; loading the saved file gives the same list.
    // Not for makes the file's form cannot hold: one that is empty or starts
    // with white space (the numbers before it are read as "%d\n" reads them,
    // which skips white space into the next line), and one as long as the
    // line limit (the line feed written after it is then read as the model).
    // The dialog's makes are the converter's, which are none of these.
    const std::vector<RAWCORRECT> loaded = rawCorrection;
    for (const RAWCORRECT& entry : loaded)
        if (entry.make.empty() || std::isspace(static_cast<unsigned char>(entry.make[0])) ||
            entry.make.size() >= kLineLimit)
            return 0;
    const std::string saved = fuzz::scratchFolder() + "Saved.ini";
    FUZZ_CHECK(writeCorrectionFile(saved.c_str()));
    rawCorrection.clear();
    FUZZ_CHECK(readCorrectionFile(saved.c_str()));
    FUZZ_CHECK(rawCorrection.size() == loaded.size());
    for (size_t i = 0; i < loaded.size(); ++i)
        FUZZ_CHECK(sameEntry(rawCorrection[i], loaded[i]));
    rawCorrection.clear();
    return 0;
}
