// Finding the DNG Converter, asking the user about a missing or old one, and
// running it on one raw file.
#include "format/dng_converter.h"

#include "converter/common/conversion_stop.h"
#include "format/messages.h"
#include "format/settings.h"
#include "os/tasks.h"
#include "os/workspace.h"
#include "shared/file_helpers.h"
#include "shared/host_identity.h"
#include "shared/messages/alerts.h"
#include "shared/product.h"

#include <cstring>
#include <exception>

namespace zentavo {

char dngConverterPath[kDngConverterPathSize] = "";
int32_t dngInstallMessage = 0;
int32_t dngVersionCheck = 0;

const char* const kDngConverterIdentifier = "com.adobe.DNGConverter";

namespace {

constexpr const char* kExecutableInBundle = "/Contents/MacOS/Adobe DNG Converter";

// Camera Raw compatibility levels 1 to 6; 0 is "custom", where the single
// options below apply instead.
constexpr const char* kCompatibilityWords[] = {"-cr2.4", "-cr4.1", "-cr4.6",
                                               "-cr5.4", "-cr6.6", "-cr7.1"};
constexpr int32_t kCustomCompatibility = 0;
// DNG versions of the custom level; the newest (2) is the converter's default
// and needs no word.
constexpr const char* kDngVersionWords[] = {"-dng1.1", "-dng1.3"};

// The table's word for `value`, or null when the value lies outside it.
template <size_t N> const char* wordFor(const char* const (&words)[N], int32_t value) {
    return value >= 0 && static_cast<size_t>(value) < N ? words[value] : nullptr;
}

const char* catalogueText(const char* const* messages, int index) {
    return messages && messages[index] ? messages[index] : "";
}

bool isPlainAscii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Asks `question`; on Yes hands `address` to the workspace (the user's browser
// downloads it) and says how to install it.
void offerDownload(const char* question, const std::string& address, const char* afterDownload) {
    if (MessageBoxYesNo(question, getProductName()) != 1)
        return;
    if (!address.empty())
        os::openAddress(address);
    Info(afterDownload);
}

bool hostNeverAsks() {
    return isPhotoshop && hostVersion > 13;
}

} // namespace

void locateDngConverter() {
    const auto found = os::applicationPathForIdentifier(kDngConverterIdentifier);
    if (!found)
        return;
    // A cut-off path would name another folder.
    if (found->size() >= sizeof dngConverterPath || !isPlainAscii(*found)) {
        dngConverterPath[0] = '\0';
        return;
    }
    std::memcpy(dngConverterPath, found->c_str(), found->size() + 1);
}

void checkDngConverter(bool nonRawFile, const char* const* messages) {
    locateDngConverter();
    const bool installed = dngConverterPath[0] != '\0' && pathExists(dngConverterPath);
    if (!installed)
        dngConverterPath[0] = '\0';
    if (nonRawFile || hostNeverAsks())
        return;

    if (!installed) {
        if (dngInstallMessage == 0) {
            std::string address;
            getDNGURL(address);
            offerDownload(catalogueText(messages, kMsgDngMissing), address,
                          catalogueText(messages, kMsgAfterDownload));
        }
        dngInstallMessage = 1;
        return;
    }
    if (dngVersionCheck == 0) {
        std::string address;
        getDNGURL(address);
        if (isDNGDownloadNeed(dngConverterPath))
            offerDownload(catalogueText(messages, kMsgDngTooOld), address,
                          catalogueText(messages, kMsgAfterDownload));
        dngVersionCheck = 1;
    }
}

void appendDngConverterOptions(std::vector<std::string>& arguments) {
    const int32_t preview = setting[kSettingDngPreview];
    arguments.push_back(preview == 0 ? "-p0" : preview == 2 ? "-p2" : "-p1");

    const int32_t compatibility = setting[kSettingDngCompatibility];
    if (compatibility != kCustomCompatibility) {
        // Levels count from 1; a negative one has no word (and no predecessor).
        const char* word =
            compatibility > 0 ? wordFor(kCompatibilityWords, compatibility - 1) : nullptr;
        if (word)
            arguments.push_back(word);
        return;
    }
    arguments.push_back(setting[kSettingDngUncompressed] ? "-u" : "-c");
    if (setting[kSettingDngLinear])
        arguments.push_back("-l");
    if (setting[kSettingDngEmbedRaw])
        arguments.push_back("-e");
    if (const char* word = wordFor(kDngVersionWords, setting[kSettingDngVersion]))
        arguments.push_back(word);
}

std::string dngConverterLaunchPath() {
    return std::string(dngConverterPath) + kExecutableInBundle;
}

bool ShellExecuteWait(const std::string& launchPath, const std::vector<std::string>& arguments) {
    try {
        // A host that quits does not wait for the DNG Converter either.
        return os::runTask(launchPath, arguments, converter::conversionsCancelled).succeeded();
    } catch (const std::exception&) {
        return false;
    }
}

bool runDngConverter(const char* rawPath, const char* outputFolder) {
    if (dngConverterPath[0] == '\0' || !rawPath || !outputFolder)
        return false;
    std::vector<std::string> arguments;
    arguments.reserve(10);
    appendDngConverterOptions(arguments);
    arguments.insert(arguments.end(), {"-d", outputFolder, rawPath});
    return ShellExecuteWait(dngConverterLaunchPath(), arguments);
}

void resetDngConverterState() {
    dngConverterPath[0] = '\0';
    dngInstallMessage = 0;
    dngVersionCheck = 0;
}

} // namespace zentavo
