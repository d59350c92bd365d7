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

} // namespace

void noteConversionProblem(const std::string& rawPath, ConversionProblem problem,
                           const std::string& folder, bool previewOnly) {
    char reason[1024];
    sprintf_s(reason, sizeof reason, notice(reasonIndex(problem)), folder.c_str());
    char text[2048];
    sprintf_s(text, sizeof text, notice(previewOnly ? kNoticePreviewOnly : kNoticeNotConverted),
              rawPath.c_str(), reason);
    std::lock_guard<std::mutex> guard(noticesMutex);
    notices += (notices.empty() ? "" : "\n\n") + std::string(text);
}

std::string takeConversionNotices() {
    std::lock_guard<std::mutex> guard(noticesMutex);
    std::string taken;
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
