/*
 * Builds the text for a raw file that could not be converted and keeps it under one mutex in one
 * of two places: the list of notices ready to show, or a single failure held back.
 * reportConversionFailure moves the held failure into the list, and takeConversionNotices empties
 * the list for the caller, who can pass the text to tellUser, which takes no lock.
 */
#include "format/conversion_notice.h"

#include "format/messages.h"
#include "shared/host_identity.h"
#include "shared/messages/alerts.h"
#include "shared/product.h"
#include "shared/text_helpers.h"

#include <cstdio>
#include <mutex>

namespace zentavo {

namespace {

std::mutex noticesMutex;
std::string notices;
std::string failure; // the last conversion's, not reported yet

int reasonIndex(ConversionProblem problem) {
    switch (problem) {
    case ConversionProblem::DiskFull:
        return kReasonDiskFull;
    case ConversionProblem::FolderReadOnly:
        return kReasonFolderReadOnly;
    case ConversionProblem::PathTooLong:
        return kReasonPathTooLong;
    case ConversionProblem::Unreadable:
        break;
    }
    return kReasonUnreadable;
}

std::string noticeText(const std::string& rawPath, ConversionProblem problem,
                       const std::string& folder, bool previewOnly) {
    char reason[1024];
    // The reason is formatted first because the finished sentence is itself an argument of the
    // outer text.
    sprintf_s(reason, sizeof reason, notice(reasonIndex(problem)), folder.c_str());
    char text[2048];
    sprintf_s(text, sizeof text, notice(previewOnly ? kNoticePreviewOnly : kNoticeNotConverted),
              rawPath.c_str(), reason);
    return text;
}

// The caller must hold noticesMutex. A blank line goes only between notices: "A" then "B" gives
// "A\n\nB".
void addNotice(const std::string& text) {
    notices += (notices.empty() ? "" : "\n\n") + text;
}

} // namespace

void noteConversionProblem(const std::string& rawPath, ConversionProblem problem,
                           const std::string& folder, bool previewOnly) {
    const std::string text = noticeText(rawPath, problem, folder, previewOnly);
    std::lock_guard<std::mutex> guard(noticesMutex);
    addNotice(text);
}

void noteConversionFailure(const std::string& rawPath, ConversionProblem problem,
                           const std::string& folder) {
    const std::string text = noticeText(rawPath, problem, folder, false);
    std::lock_guard<std::mutex> guard(noticesMutex);
    // Assigned, not appended: a newer failure replaces one that was never reported.
    failure = text;
}

void reportConversionFailure() {
    std::lock_guard<std::mutex> guard(noticesMutex);
    if (!failure.empty())
        addNotice(failure);
    // Cleared so that a second report does not add the same text again.
    failure.clear();
}

std::string takeConversionNotices() {
    std::lock_guard<std::mutex> guard(noticesMutex);
    std::string taken;
    // Swapping with an empty string takes the text and clears the list in one step under the lock.
    taken.swap(notices);
    return taken;
}

void tellUser(const std::string& text) {
    if (text.empty())
        return;
    if (isPlayInProgress()) {
        std::fprintf(stderr, "%s: %s\n", getProductName(), text.c_str());
        return;
    }
    Info2(getProductName(), "%s", text.c_str());
}

} // namespace zentavo
