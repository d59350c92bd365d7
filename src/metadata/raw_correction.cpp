#include "metadata/raw_correction.h"

#include "shared/pending_file.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zentavo {

std::vector<RAWCORRECT> rawCorrection;

namespace {

constexpr int kLineLimit = 254; // characters of one line, as the file has always been read
constexpr int kLastBadColorFix = 13;
constexpr const char* kHeader = "Zentavo2.0";

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// One line without its line feed (or carriage return); false at the end of the file.
bool readLine(FILE* file, std::string& line) {
    char buffer[kLineLimit + 1];
    if (!std::fgets(buffer, sizeof buffer, file))
        return false;
    size_t length = std::strlen(buffer);
    if (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r'))
        buffer[--length] = '\0';
    line.assign(buffer, length);
    return true;
}

void skipSpace(FILE* file) {
    int c;
    while ((c = std::fgetc(file)) != EOF && std::isspace(c))
        ;
    if (c != EOF)
        std::ungetc(c, file);
}

// A decimal number after any white space, and the white space after it, as
// "%d\n" reads it; values beyond int are held at its ends.
bool readNumber(FILE* file, int& value) {
    skipSpace(file);
    std::string digits;
    int c = std::fgetc(file);
    if (c == '-' || c == '+') {
        digits += char(c);
        c = std::fgetc(file);
    }
    while (c != EOF && std::isdigit(c) && digits.size() < 32) {
        digits += char(c);
        c = std::fgetc(file);
    }
    while (c != EOF && std::isdigit(c)) // more digits than any int has
        c = std::fgetc(file);
    if (c != EOF)
        std::ungetc(c, file);
    if (digits.empty() || !std::isdigit((unsigned char)digits.back()))
        return false;
    const long long number = std::strtoll(digits.c_str(), nullptr, 10);
    value = int(number < INT_MIN ? INT_MIN : number > INT_MAX ? INT_MAX : number);
    skipSpace(file);
    return true;
}

bool readEntry(FILE* file, RAWCORRECT& entry) {
    int numbers[6];
    if (!readLine(file, entry.make) || !readLine(file, entry.model))
        return false;
    for (int& number : numbers)
        if (!readNumber(file, number))
            return false;
    // Hand-edited values the converter could not use mean "no correction".
    entry.badColorFix = numbers[0] >= 0 && numbers[0] <= kLastBadColorFix ? numbers[0] : 0;
    for (int side = 0; side < 4; ++side)
        entry.cropMargins[side] = numbers[1 + side] > 0 ? numbers[1 + side] : 0;
    entry.fourColorSensor = numbers[5] != 0;
    return true;
}

void setNoCorrection(int* badColorFix, int cropMargins[4], int* fourColorSensor) {
    *badColorFix = -1;
    for (int side = 0; side < 4; ++side)
        cropMargins[side] = -1;
    *fourColorSensor = 0;
}

} // namespace

bool readCorrectionFile(const char* path) {
    File file(std::fopen(path, "r"));
    if (!file)
        return false;
    std::string header;
    int count = 0;
    if (!readLine(file.get(), header) || !readNumber(file.get(), count))
        return true;
    // The count only bounds the entries; a file holds no more than it has.
    for (int index = 0; index < count; ++index) {
        RAWCORRECT entry;
        if (!readEntry(file.get(), entry))
            break;
        rawCorrection.push_back(entry);
    }
    return true;
}

// Through a temporary file, so that a failed write keeps the old list.
bool writeCorrectionFile(const char* path) {
    std::string text = std::string(kHeader) + "\n" + std::to_string(rawCorrection.size()) + "\n";
    for (const RAWCORRECT& entry : rawCorrection) {
        text += entry.make + "\n" + entry.model + "\n" + std::to_string(entry.badColorFix) + "\n";
        for (int margin : entry.cropMargins)
            text += std::to_string(margin) + "\n";
        text += std::to_string(int(entry.fourColorSensor)) + "\n";
    }
    return replaceFile(path, text);
}

bool getRawCorrection(const char* make, const char* model, int* badColorFix, int cropMargins[4],
                      int* fourColorSensor) {
    if (!make[0] && !model[0])
        return false;
    bool found = false;
    for (const RAWCORRECT& entry : rawCorrection) {
        if (entry.make != make || entry.model != model)
            continue;
        *badColorFix = entry.badColorFix;
        for (int side = 0; side < 4; ++side)
            cropMargins[side] = entry.cropMargins[side];
        *fourColorSensor = entry.fourColorSensor;
        found = true;
    }
    if (!found)
        setNoCorrection(badColorFix, cropMargins, fourColorSensor);
    return found;
}

} // namespace zentavo
