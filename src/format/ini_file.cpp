#include "format/ini_file.h"

#include "format/settings.h"
#include "shared/host_folders.h"
#include "shared/host_identity.h"
#include "shared/pending_file.h"
#include "shared/text_helpers.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace zentavo {

namespace {

constexpr const char* kHeader = "Zentavo3.0";
constexpr int kHeaderLineSize = 255; // 254 bytes and the NUL
constexpr int kFolderPathSize = 512;

// Headers of the files written by every release so far; only these carry the
// switch on their second line.
bool hasSwitchLine(const char* header) {
    return std::strcmp(header, "Zentavo1.03\n") == 0 || std::strstr(header, "Zentavo2") ||
           std::strstr(header, "Zentavo3");
}

void skipWhiteSpace(std::FILE* file) {
    int c;
    while ((c = std::getc(file)) != EOF && std::isspace(c))
        ;
    if (c != EOF)
        std::ungetc(c, file);
}

// A decimal integer after optional white space, then the white space after
// it. Nothing when there is none or it does not fit: the value is unreadable.
std::optional<int32_t> readValue(std::FILE* file) {
    skipWhiteSpace(file);
    int c = std::getc(file);
    const bool negative = c == '-';
    if (c == '-' || c == '+')
        c = std::getc(file);
    if (c == EOF || !std::isdigit(c))
        return std::nullopt;
    long long magnitude = 0;
    bool fits = true;
    for (; c != EOF && std::isdigit(c); c = std::getc(file)) {
        if (fits) {
            magnitude = magnitude * 10 + (c - '0');
            fits = magnitude <= static_cast<long long>(INT32_MAX) + 1;
        }
    }
    if (c != EOF)
        std::ungetc(c, file);
    const long long value = negative ? -magnitude : magnitude;
    if (!fits || value > INT32_MAX)
        return std::nullopt;
    skipWhiteSpace(file);
    return static_cast<int32_t>(value);
}

// Fills entries in order until the file has no more readable values.
bool readValues(std::FILE* file, int32_t* values, int count) {
    for (int i = 0; i < count; ++i) {
        const auto value = readValue(file);
        if (!value)
            return false;
        values[i] = *value;
    }
    return true;
}

} // namespace

int getIniPath(char* buffer, bool nameOnly) {
    if (hostVersion == 0)
        getHostApp();
    char name[kIniPathSize];
    iniFileName(name, sizeof name, hostName, hostVersion);
    char folder[kFolderPathSize] = "";
    if (!nameOnly) {
        getPluginPrefsPath(folder);
        if (folder[0] == '\0') {
            buffer[0] = '\0';
            return 0;
        }
    }
    const int length = std::snprintf(buffer, kIniPathSize, "%s%s", folder, name);
    if (length < 0 || length >= kIniPathSize) {
        buffer[0] = '\0';
        return 0;
    }
    return 1;
}

bool readIniFile() {
    char path[kIniPathSize];
    return getIniPath(path, false) && readIniFileAt(path);
}

void writeIniFile() {
    char path[kIniPathSize];
    if (getIniPath(path, false))
        writeIniFileAt(path);
}

void iniFileName(char* buffer, int32_t size, const char* hostName, int32_t hostVersion) {
    sprintf_s(buffer, size, "Zentavo%s%d.ini", hostName, hostVersion);
}

bool readIniFileAt(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    char header[kHeaderLineSize] = "";
    if (std::fgets(header, sizeof header, file) && hasSwitchLine(header)) {
        const int c = std::getc(file);
        if (c != EOF) {
            zentavoActive = static_cast<uint8_t>(c);
            skipWhiteSpace(file);
        }
    }
    if (readValues(file, param, N_param))
        readValues(file, setting, N_setting);
    std::fclose(file);
    return true;
}

// Through a temporary file: a full disk or a killed host never leaves the
// user with a truncated settings file.
bool writeIniFileAt(const char* path) {
    std::string text = std::string(kHeader) + "\n";
    text += static_cast<char>(zentavoActive);
    text += '\n';
    for (const int32_t value : param)
        text += std::to_string(value) + "\n";
    for (const int32_t value : setting)
        text += std::to_string(value) + "\n";
    return replaceFile(path, text);
}

} // namespace zentavo
