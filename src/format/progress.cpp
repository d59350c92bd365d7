#include "format/progress.h"

#include "converter/common/progress.h"
#include "format/bulk_files.h"
#include "format/messages.h"
#include "format/plugin_state.h"
#include "os/dispatch.h"
#include "os/session.h"
#include "shared/messages/Window_Progress.h"
#include "shared/product.h"
#include "shared/text_helpers.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

namespace zentavo {

namespace {

// Abbreviations whose route has been named in the log, once each.
std::set<std::string> routesNamed;

// A run without a person follows the steps on standard error; there the
// first line with a route's abbreviation is followed by the route's name.
void logLine(const std::string& line, const char* extra) {
    std::fprintf(stderr, "%s: %s\n", getProductName(), line.c_str());
    const char* route = converterNameOfAbbreviation(extra);
    if (!route || line.find(std::string("(with ") + extra + ")") == std::string::npos ||
        !routesNamed.insert(extra).second)
        return;
    std::fprintf(stderr, "%s: %s is the %s\n", getProductName(), extra, route);
}

void showLine(const std::string& line, const std::string& extra) {
    if (!pProgressCtrl) {
        pProgressCtrl = new Window_Progress();
        pProgressCtrl->showWindow();
        pProgressCtrl->setTitle(getProductName());
    }
    pProgressCtrl->setText(line.c_str());
    pProgressCtrl->showWindow();
    if (!os::isInteractive())
        logLine(line, extra.c_str());
}

void showBar(int32_t value) {
    if (pProgressCtrl)
        pProgressCtrl->setProgress(value);
}

void converterMark(int percent, int step) {
    setProgressBar(percent, step != 0);
}

} // namespace

void doProgress(const char* format, const char* text, const char* extra) {
    char line[512];
    if (extra)
        sprintf_s(line, sizeof line, format, text, extra);
    else
        sprintf_s(line, sizeof line, format, text);
    std::string shown(line);
    std::string route(extra ? extra : "");
    if (os::isMainThread())
        showLine(shown, route);
    else
        os::dispatchMain([shown, route] { showLine(shown, route); });
}

void showFileProgress(const char* format, const char* path, const char* extra) {
    char name[kFilePathSize];
    retrieveFilename(path, name);
    doProgress(format, name, extra);
}

void setProgressBar(int32_t percent, bool scaleForBatch) {
    int32_t value = percent;
    // The zero test guards the divisions. With 4 files and currentBulkFile at 2, a mark of 50
    // gives 50 / 4 + 200 / 4 = 12 + 50 = 62.
    if (scaleForBatch && numBulkFiles != 0)
        value = percent / numBulkFiles + currentBulkFile * 100 / numBulkFiles;
    value = std::clamp(value, 0, 100);
    os::dispatchMain([value] { showBar(value); });
}

void installConverterProgress() {
    converter::setProgressHook(converterMark);
}

void closeProgressWindow() {
    if (!pProgressCtrl)
        return;
    pProgressCtrl->close();
    delete pProgressCtrl;
    pProgressCtrl = nullptr;
}

} // namespace zentavo
