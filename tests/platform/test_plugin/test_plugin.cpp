// A format plug-in for testing the host: it reads "ZTST WIDTH HEIGHT [smart]"
// text files, plays Camera Raw's part of the dialogs through the scripted
// user, delivers a known 16-bit RGB gradient in two strips (read start and
// read continue) and logs every call on standard error.
#include "os/file_refs.h"
#include "os/scripted_user.h"
#include "os/session.h"
#include "sdk/plugin_sdk.h"
#include "shared/host_identity.h"
#include "shared/host_suites.h"
#include "test_image.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The zero sizes are outside the accepted range, so a file that was never filled cannot pass for a
// valid one.
struct TestFile {
    int32_t width = 0;
    int32_t height = 0;
    bool smart = false;
};

// Gives an empty string for a null ref and when FSRefMakePath reports an error.
std::string pathOf(const FSRef* ref) {
    if (!ref)
        return {};
    uint8_t buffer[512];
    if (FSRefMakePath(ref, buffer, sizeof buffer) != 0)
        return {};
    return reinterpret_cast<const char*>(buffer);
}

// Accepts sizes from 1 to 10000: "ZTST 640 480 smart" gives 640 by 480 with smart set, "ZTST 20000
// 10" is refused. On false, file may already hold some of the values, so callers drop it.
bool readTestFile(const std::string& path, TestFile& file) {
    std::ifstream in(path);
    std::string magic, option;
    if (!(in >> magic >> file.width >> file.height) || magic != "ZTST" || file.width <= 0 ||
        file.height <= 0 || file.width > 10000 || file.height > 10000)
        return false;
    // The fourth word is optional; when it is missing the extraction fails and smart just becomes
    // false.
    file.smart = (in >> option) && option == "smart";
    return true;
}

// The host as the plug-in sees it: identity from the main bundle, language
// from the menu and the locale files, play state from the property suite.
void logContext(const FormatRecord* record) {
    // isPlayInProgress finds the host's suites through this pointer, and getHostApp fills the name
    // and version printed below, so both lines come before the log call.
    zentavo::sSPBasic = record->sSPBasic;
    zentavo::getHostApp();
    std::fprintf(stderr,
                 "test-plugin: context host=%s version=%d german=%d play=%d alt=%d os=\"%s\" "
                 "pass=%d\n",
                 zentavo::hostName, zentavo::hostVersion, zentavo::isHostGerman() ? 1 : 0,
                 zentavo::isPlayInProgress() ? 1 : 0,
                 (zentavo::os::currentModifierFlags() & zentavo::os::kAlternateKeyMask) ? 1 : 0,
                 zentavo::os::operatingSystemVersion().c_str(), int(record->passThrough));
    // Released first, since giving suites back goes through the pointer that the next line clears.
    PIUSuitesRelease();
    zentavo::sSPBasic = nullptr;
}

// Camera Raw's dialog: OK unless the scripted user cancels.
bool dialogAccepted(const FormatRecord* record) {
    // A silent play accepts at once, without asking the scripted user or reporting a default
    // answer.
    if (record->descriptorParameters && record->descriptorParameters->playInfo == kPlaySilent)
        return true;
    const auto answer = zentavo::os::takeAnswer("camera-raw");
    if (!answer) {
        zentavo::os::reportDefaultAnswer("camera-raw dialog", "OK");
        return true;
    }
    return *answer != "cancel";
}

// Fills an interleaved strip of rows * width * 3 samples. Samples are computed for row top + y of
// the whole image, so the two strips join into one gradient. With width 4, channel 1 of x = 2, y =
// 1 lands at (1 * 4 + 2) * 3 + 1 = 19.
OSErr deliver(FormatRecord* record, const TestFile& file, int32_t top, int32_t rows) {
    std::vector<uint16_t> strip(size_t(rows) * size_t(file.width) * 3);
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < file.width; ++x)
            for (int c = 0; c < 3; ++c)
                strip[(size_t(y) * size_t(file.width) + size_t(x)) * 3 + size_t(c)] =
                    zentavo::test::testImageSample(x, top + y, c, file.width, file.height);
    // The last argument is the row length in bytes: 4 * 3 * 2 = 24 for width 4.
    const SPErr error = record->image.deliverRows(record, top, rows, strip.data(),
                                                  int32_t(file.width * 3 * sizeof(uint16_t)));
    // The host's own error code is not passed on; a failure of any kind becomes kPluginCannotOpen.
    return error ? kPluginCannotOpen : noErr;
}

// A bad file is refused before the dialog, and a cancel leaves the image fields untouched. Size,
// planes and depth are set before the first rows go out.
OSErr readStart(FormatRecord* record) {
    TestFile file;
    if (!readTestFile(pathOf(record->fileRef), file))
        return kPluginCannotOpen;
    if (!dialogAccepted(record))
        return userCanceledErr;
    record->image.width = file.width;
    record->image.height = file.height;
    record->image.planes = 3;
    record->image.depth = 16;
    // Only ever set here; for a file without "smart" the field keeps the value the host gave it.
    if (file.smart)
        record->openAsSmartObject = 1;
    // Half the height, rounded down: 5 rows split into 2 here and 3 in readContinue, and a single
    // row comes wholly from readContinue.
    return deliver(record, file, 0, file.height / 2);
}

// Reads the file again, because nothing is kept between calls, and starts at the row where
// readStart stopped. The dialog is not asked a second time.
OSErr readContinue(FormatRecord* record) {
    TestFile file;
    if (!readTestFile(pathOf(record->fileRef), file))
        return kPluginCannotOpen;
    const int32_t top = file.height / 2;
    return deliver(record, file, top, file.height - top);
}

// Starts with every file marked to open. An answer is one word, which is not checked, followed by
// a flag for each file in order.
OSErr multiOpen(FormatRecord* record) {
    std::vector<int32_t> flags(size_t(record->fileCount), 1);
    const auto answer = zentavo::os::takeAnswer("camera-raw");
    if (!answer) {
        zentavo::os::reportDefaultAnswer("camera-raw multi-file dialog", "Open All");
    } else if (*answer == "cancel") {
        return userCanceledErr;
    } else {
        std::istringstream words(*answer);
        std::string verb;
        words >> verb;
        // A short answer leaves the remaining files at 1: "open 1 0" for three files gives 1, 0,
        // 1.
        for (int32_t& flag : flags)
            if (!(words >> flag))
                break;
    }
    // Written only after a cancel is ruled out, so a canceled dialog leaves the host's flags as
    // they were.
    for (int32_t k = 0; k < record->fileCount; ++k)
        record->openFlags[k] = flags[size_t(k)];
    return noErr;
}

OSErr handle(int16_t selector, FormatRecord* record) {
    switch (selector) {
    // Runs the full check of the text and the size, so a file refused here would be refused by
    // readStart too.
    case kSelectorFilterFile: {
        TestFile file;
        return readTestFile(pathOf(record->fileRef), file) ? noErr : kCameraRawCannotRead;
    }
    case kSelectorReadPrepare:
        logContext(record);
        return noErr;
    case kSelectorReadStart:
        return readStart(record);
    case kSelectorReadContinue:
        return readContinue(record);
    case kSelectorMultiOpen:
        return multiOpen(record);
    default:
        return noErr;
    }
}

} // namespace

ZENTAVO_EXPORT void PluginMain(int16_t selector, void* recordPointer, intptr_t* /*data*/,
                               int16_t* result) {
    // Returns before the record is looked at and without writing to result.
    if (selector == kSelectorAbout) {
        std::fprintf(stderr, "test-plugin: selector 0\n");
        return;
    }
    auto* record = static_cast<FormatRecord*>(recordPointer);
    std::string name = pathOf(record->fileRef);
    // "/tmp/a.txt" gives "a.txt". Without a slash find_last_of returns npos, and npos + 1 wraps to
    // 0, which keeps the whole name.
    name = name.substr(name.find_last_of('/') + 1);
    *result = handle(selector, record);
    std::fprintf(stderr, "test-plugin: selector %d file \"%s\" result %d\n", selector, name.c_str(),
                 *result);
}
