// Which DNG Converter counts as current on the running system, and where the
// current one is offered.
#include "format/dng_converter.h"
#include "os/bundles.h"
#include "os/session.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

namespace zentavo {

const char* const kDngDownloadServer = "download.adobe.com";
const char* const kDngWebServer = "www.adobe.com";

namespace {

// The systems whose second version number is below this one are offered nothing.
constexpr int32_t kOldestOfferedMinor = 5;

struct DownloadOffer {
    int32_t fromMinor; // first second number of the system the row is for
    bool onWebServer;  // the general download page instead of a disk image
    const char* path;
    int32_t currentMajor, currentMinor; // older installed versions are too old
};

// By the system's second version number, ascending; each row holds up to the next.
constexpr DownloadOffer kDownloadOffers[] = {
    {5, false, "/pub/adobe/dng/mac/DNGConverter_7_1.dmg", 7, 1},
    {6, false, "/pub/adobe/dng/mac/DNGConverter_8_3.dmg", 8, 3},
    {7, false, "/pub/adobe/dng/mac/DNGConverter_9_5_1.dmg", 9, 5},
    {9, false, "/pub/adobe/dng/mac/DNGConverter_9_6_1.dmg", 9, 6},
    {10, false, "/pub/adobe/dng/mac/DNGConverter_9_12_1.dmg", 9, 12},
    {11, false, "/pub/adobe/dng/mac/DNGConverter_10_5.dmg", 10, 5},
    {12, false, "/pub/adobe/dng/mac/DNGConverter_11_4_1.dmg", 11, 4},
    {13, false, "/pub/adobe/dng/mac/DNGConverter_12_4.dmg", 12, 4},
    {14, true, "/go/dng_converter_mac", 13, 2},
};

// The integer a word starts with, as the platform reads one ("12abc" -> 12,
// "x" -> 0); saturates instead of overflowing.
int32_t integerValue(std::string_view word) {
    size_t i = 0;
    while (i < word.size() && std::isspace(static_cast<unsigned char>(word[i])))
        ++i;
    bool negative = false;
    if (i < word.size() && (word[i] == '-' || word[i] == '+'))
        negative = word[i++] == '-';
    long long value = 0;
    for (; i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])); ++i)
        value = std::min<long long>(value * 10 + (word[i] - '0'), INT32_MAX);
    return static_cast<int32_t>(negative ? -value : value);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return parts;
        text.remove_prefix(end + 1);
    }
}

// The offer for the running system; null when it is offered nothing.
const DownloadOffer* offerForRunningSystem() {
    int32_t major = 0, minor = 0;
    getMacOSVersion(major, minor);
    // Systems after 10.x count their releases in the first number: they are
    // all newer than every row but the last.
    if (major > 10)
        return &kDownloadOffers[std::size(kDownloadOffers) - 1];
    if (minor < kOldestOfferedMinor)
        return nullptr;
    const DownloadOffer* offer = &kDownloadOffers[0];
    for (const DownloadOffer& row : kDownloadOffers)
        if (minor >= row.fromMinor)
            offer = &row;
    return offer;
}

} // namespace

bool getFileVersion(const char* bundlePath, int32_t& major, int32_t& minor) {
    major = 1;
    minor = 1;
    const auto bundle = bundlePath ? os::readBundle(bundlePath) : std::nullopt;
    if (!bundle)
        return false;
    const std::string version = bundle->value("CFBundleVersion");
    if (version.empty())
        return true;
    const auto parts = split(version, '.');
    major = integerValue(parts[0]);
    if (parts.size() > 1)
        minor = integerValue(parts[1]);
    return true;
}

void getMacOSVersion(int32_t& major, int32_t& minor) {
    major = 10;
    minor = 5;
    const std::string text = os::operatingSystemVersion();
    const auto words = split(text, ' ');
    if (words.size() < 2)
        return;
    const auto numbers = split(words[1], '.');
    if (numbers.size() < 2)
        return;
    major = integerValue(numbers[0]);
    minor = integerValue(numbers[1]);
}

bool isDNGDownloadNeed(const char* bundlePath) {
    int32_t major = 0, minor = 0;
    if (!getFileVersion(bundlePath, major, minor))
        return false;
    const DownloadOffer* offer = offerForRunningSystem();
    if (!offer)
        return false;
    return major < offer->currentMajor ||
           (major == offer->currentMajor && minor < offer->currentMinor);
}

void getDNGURL(std::string& address) {
    const DownloadOffer* offer = offerForRunningSystem();
    if (!offer)
        return;
    address = std::string("https://") + (offer->onWebServer ? kDngWebServer : kDngDownloadServer) +
              offer->path;
}

} // namespace zentavo
