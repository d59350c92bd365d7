/*
 * Drives a file format plug-in through its sequence of calls. open() asks it about each file,
 * keeps the accepted ones and reads a single file directly or several through openSeveral. Both
 * ways end in readDocument, which runs prepare, start, continue and finish while a DocumentBuilder
 * gathers the rows, then passes the whole image to documents_. Each selector goes through call(),
 * which marks the session as begun so that the destructor ends it. Records are made anew, while
 * data_, descriptor_ and passThrough_ belong to the session. Quit requests are looked at between
 * calls.
 */
#include "format_session.h"

#include "host_suites.h"
#include "os/dispatch.h"
#include "os/file_refs.h"
#include "os/session.h"
#include "sdk/result_codes.h"
#include "sdk/selectors.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace zentavo::host {

// Owns one descriptor and closes it at the end. Accepted files sit in a vector, so the descriptor
// the plug-in saw while filtering is still open when the file is read.
struct FormatSession::OpenFile {
    std::string path;
    int descriptor = -1; // the data fork handed to the plug-in

    OpenFile(std::string filePath, int fileDescriptor)
        : path(std::move(filePath)), descriptor(fileDescriptor) {}
    // The source gives up its descriptor; otherwise its destructor would close the file under the
    // new owner.
    OpenFile(OpenFile&& other) noexcept
        : path(std::move(other.path)), descriptor(other.descriptor) {
        other.descriptor = -1;
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    OpenFile& operator=(OpenFile&&) = delete;
    ~OpenFile() {
        if (descriptor >= 0)
            close(descriptor);
    }
};

namespace {

// make_unique value-initializes the record, so nothing from an earlier file is carried into the
// next one.
std::unique_ptr<FormatRecord> newRecord() {
    return std::make_unique<FormatRecord>();
}

// The file name behind a reference, or an empty string when there is no reference or its path
// cannot be had in 1024 bytes. readDocument then falls back to the name it was given.
std::string nameOf(const FSRef* ref) {
    uint8_t path[1024];
    if (!ref || FSRefMakePath(ref, path, sizeof path) != 0)
        return {};
    return fs::path(reinterpret_cast<const char*>(path)).filename().string();
}

std::string describe(int16_t result) {
    switch (result) {
    case userCanceledErr:
        return "cancelled by the user";
    case kCameraRawCannotRead:
        return "the plug-in cannot read this file (result -30501)";
    case kPluginCannotOpen:
        return "the plug-in could not open this file (result -30502)";
    default:
        return "result " + std::to_string(result);
    }
}

} // namespace

// A session in which the plug-in was never called has nothing to end.
FormatSession::~FormatSession() {
    if (called_ && !ended_)
        endSession();
}

// called_ is set before the plug-in runs, so even a failed first call is followed by the end of
// the session. The result starts as noErr, so a plug-in that leaves it alone counts as successful.
int16_t FormatSession::call(int16_t selector, void* record) {
    called_ = true;
    int16_t result = noErr;
    plugin_.formatEntry(selector, record, &data_, &result);
    // Serve what the plug-in left for the main queue, as the host's own run
    // loop would between calls.
    os::runMainRunLoop(0);
    if (trace_)
        std::fprintf(stderr, "zentavo-host: %s selector %d result %d\n", plugin_.name.c_str(),
                     selector, result);
    return result;
}

// Records point to the session's one descriptor_, which is reset here. Preparing a file's record
// therefore also resets what the batch record of openSeveral points to.
void FormatSession::prepareRecord(FormatRecord& record) {
    descriptor_ = {1, kPlayDisplay, 0, nullptr};
    record.descriptorParameters = &descriptor_;
    record.sSPBasic = basicSuite();
    record.passThrough = passThrough_;
}

// The builder lives on this stack frame and the record points to it, so the record must not go to
// the plug-in again after the return.
bool FormatSession::readDocument(FormatRecord& record, const std::string& shownName) {
    DocumentBuilder image;
    image.attach(record);
    // A quit request ends the sequence after the call in progress.
    auto goOn = [](int16_t result) { return result == noErr && !os::quitRequested(); };
    int16_t result = call(kSelectorReadPrepare, &record);
    if (goOn(result))
        result = call(kSelectorReadStart, &record);
    // Read continue while rows are missing, as long as the calls bring rows.
    for (int32_t before = -1;
         goOn(result) && !image.complete() && image.rowsDelivered() != before;) {
        // With `before` starting at -1, an incomplete image gets at least one continue call even
        // when start brought no rows. For 1000 rows and counts of 0, 400 and 400, the second
        // continue call adds nothing and the loop ends.
        before = image.rowsDelivered();
        result = call(kSelectorReadContinue, &record);
    }
    // Finish is also called for an incomplete image, so the plug-in can end its sequence; missing
    // rows are judged afterwards. It is skipped after an error or a quit request.
    const bool finishing = goOn(result);
    if (finishing)
        result = call(kSelectorReadFinish, &record);
    // A quit that arrives during finish does not land here: a complete image is still added.
    if (!finishing && os::quitRequested()) {
        std::fprintf(stderr, "zentavo-host: %s not opened: the host is quitting\n",
                     shownName.c_str());
        return false;
    }
    if (result != noErr) {
        std::fprintf(stderr, "zentavo-host: %s not opened: %s\n", shownName.c_str(),
                     describe(result).c_str());
        return false;
    }
    if (!image.complete()) {
        std::fprintf(stderr, "zentavo-host: %s not opened: the plug-in delivered %s\n",
                     shownName.c_str(), image.rowsDelivered() ? "an incomplete image" : "no image");
        return false;
    }
    std::string name = nameOf(record.fileRef);
    return documents_.add(image, name.empty() ? shownName : name, record.openAsSmartObject != 0);
}

// Returns how many documents were opened. A file that is missing, cannot be referenced or is
// refused by the plug-in gets a message and is skipped; the others go on.
int FormatSession::open(const std::vector<std::string>& paths) {
    std::vector<OpenFile> accepted;
    accepted.reserve(paths.size());
    for (const std::string& path : paths) {
        if (os::quitRequested())
            return 0;
        std::error_code error;
        if (!fs::is_regular_file(path, error)) {
            std::fprintf(stderr, "zentavo-host: %s: %s\n", path.c_str(),
                         fs::exists(path, error) ? "not a file" : "no such file");
            continue;
        }
        // O_CLOEXEC keeps the descriptor out of programs started by this process. When the file is
        // skipped below, the destructor closes it.
        OpenFile file{path, ::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
        FSRef ref{};
        auto record = newRecord();
        prepareRecord(*record);
        if (FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr) != 0) {
            std::fprintf(stderr, "zentavo-host: %s: cannot be referenced\n", path.c_str());
            continue;
        }
        // The reference lives only for this turn of the loop, which is why accepted files are
        // referenced again before reading.
        record->fileRef = &ref;
        record->fileCount = 1;
        record->dataFork = file.descriptor;
        const int16_t result = call(kSelectorFilterFile, record.get());
        if (result != noErr) {
            std::fprintf(stderr, "zentavo-host: %s not opened: %s\n", path.c_str(),
                         describe(result).c_str());
            continue;
        }
        accepted.push_back(std::move(file));
    }
    if (accepted.empty() || os::quitRequested())
        return 0;
    // The multi-open call is made only for two or more accepted files.
    if (accepted.size() > 1)
        return openSeveral(accepted);
    FSRef ref{};
    FSPathMakeRef(reinterpret_cast<const uint8_t*>(accepted[0].path.c_str()), &ref, nullptr);
    auto record = newRecord();
    prepareRecord(*record);
    record->fileRef = &ref;
    record->fileCount = 1;
    record->dataFork = accepted[0].descriptor;
    return readDocument(*record, fs::path(accepted[0].path).filename().string()) ? 1 : 0;
}

// The batch and the per-file records point into `refs`, so that vector must keep its size until
// the last read is done.
int FormatSession::openSeveral(std::vector<OpenFile>& files) {
    std::vector<FSRef> refs(files.size());
    std::vector<int32_t> openFlags(files.size(), 0);
    for (size_t k = 0; k < files.size(); ++k)
        FSPathMakeRef(reinterpret_cast<const uint8_t*>(files[k].path.c_str()), &refs[k], nullptr);
    auto batch = newRecord();
    prepareRecord(*batch);
    batch->fileRef = refs.data();
    batch->fileCount = int32_t(files.size());
    batch->openFlags = openFlags.data();
    const int16_t result = call(kSelectorMultiOpen, batch.get());
    if (result != noErr) {
        std::fprintf(stderr, "zentavo-host: %zu files not opened: %s\n", files.size(),
                     describe(result).c_str());
        return 0;
    }
    int opened = 0;
    for (size_t k = 0; k < files.size() && !os::quitRequested(); ++k) {
        // Flags start at 0, so a file the plug-in did not mark with 1 is left out. Flags of 1, 0,
        // 1 read the first and third files and return at most 2.
        if (openFlags[k] != 1)
            continue;
        auto record = newRecord();
        prepareRecord(*record);
        record->fileRef = &refs[k];
        record->fileCount = 1;
        record->dataFork = files[k].descriptor;
        // The plug-in answers once for the batch, and its answer is carried over to each file.
        record->openAsSmartObject = batch->openAsSmartObject;
        opened += readDocument(*record, fs::path(files[k].path).filename().string()) ? 1 : 0;
    }
    return opened;
}

// This goes through call() too, so showing the about box alone also leads to an end-of-session
// call.
void FormatSession::about() {
    AboutRecord record{};
    call(kSelectorAbout, &record);
}

void FormatSession::endSession() {
    // Set before the call, so the destructor does not send the selector again, even when the
    // plug-in answers with an error.
    ended_ = true;
    auto record = newRecord();
    prepareRecord(*record);
    const int16_t result = call(kSelectorEndSession, record.get());
    if (result != noErr)
        std::fprintf(stderr, "zentavo-host: %s answered the end of the session with %d\n",
                     plugin_.name.c_str(), result);
}

} // namespace zentavo::host
