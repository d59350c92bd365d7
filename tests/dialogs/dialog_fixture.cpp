/*
 * Puts the process-wide state around a dialog into a known condition before each test: HOME, the
 * host globals, the settings and the chosen raw file. A test calls becomeHost and chooseFile
 * first, because they only write globals, and then show. That call passes through showNamed, which
 * loads the scripted answers, runs the dialog and keeps its standard error in log. The query
 * methods read either that log or the settings file under the temporary HOME.
 */
#include "dialog_fixture.h"

#include "converter/pipeline/hooks.h"
#include "dialogs/dialogs.h"
#include "format/dialog_registry.h"
#include "format/messages.h"
#include "format/plugin_state.h"
#include "format/settings.h"
#include "os/scripted_user.h"
#include "shared/host_folders.h"
#include "shared/host_identity.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace zentavo::test {

namespace {

// The caller's buffer must hold 512 characters, the limit passed on here.
void temporaryFolderOfTheUser(char* folder) {
    GetTempPath(512, folder);
}

} // namespace

// The default identity gives "Photoshop20", the same text settingsFile and settingsLines take as
// their default host.
std::string HostIdentity::name() const {
    return (elements ? "Elements" : "Photoshop") + std::to_string(version);
}

void MainDialogTest::SetUp() {
    // Copied into a string before setenv runs, since setenv may invalidate the pointer that getenv
    // returned.
    if (const char* home = std::getenv("HOME"))
        savedHome_ = home;
    setenv("HOME", home_.path().c_str(), 1);
    fs::create_directories(home_ / "Documents");
    fs::create_directories(home_ / "Library/Preferences/CobaltHarbour/Zentavo");
    converter::setTempFolderLookup(temporaryFolderOfTheUser);
    registerDialogs();
    resetSettings();
    becomeHost({});
    chooseNoFile();
}

void MainDialogTest::TearDown() {
    // Drops answers a test left unused, so that they cannot drive a dialog of the next test.
    os::setScript({});
    converter::setTempFolderLookup(nullptr);
    resetSettings();
    becomeHost({});
    if (savedHome_)
        setenv("HOME", savedHome_->c_str(), 1);
}

void MainDialogTest::becomeHost(const HostIdentity& host) {
    std::snprintf(hostName, sizeof hostName, "%s", host.elements ? "Elements" : "Photoshop");
    hostVersion = host.version;
    isElements = host.elements;
    isPhotoshop = !host.elements;
    hostLanguage = host.german ? 1 : 0;
    if (host.german)
        useGermanMessages();
    else
        useEnglishMessages();
}

fs::path MainDialogTest::chooseFile(const fs::path& source) {
    const fs::path copy = copyInto(source, files_.path());
    std::snprintf(currentRawFile, sizeof currentRawFile, "%s", copy.c_str());
    return copy;
}

void MainDialogTest::chooseNoFile() {
    currentRawFile[0] = '\0';
}

int MainDialogTest::show(const std::vector<std::string>& answers) {
    return showNamed("Dialog_Zentavo", answers);
}

int MainDialogTest::showNamed(const char* controller, const std::vector<std::string>& answers) {
    os::setScript(answers);
    ::testing::internal::CaptureStderr();
    const int result = showDialog(controller);
    log = ::testing::internal::GetCapturedStderr();
    return result;
}

std::string MainDialogTest::reportedBy(const std::string& controller, int tag) const {
    // The blank after the number ends the tag: without it, tag 100 would also match the lines of
    // tag 1008.
    const auto lines =
        linesStartingWith(log, "dialog " + controller + ": " + std::to_string(tag) + " ");
    return lines.empty() ? std::string() : lines.back();
}

fs::path MainDialogTest::settingsFile(const std::string& host) const {
    return home_ / "Library/Preferences/CobaltHarbour/Zentavo" / ("Zentavo" + host + ".ini");
}

std::vector<std::string> MainDialogTest::settingsLines(const std::string& host) const {
    std::vector<std::string> lines;
    std::ifstream file(settingsFile(host));
    // A missing file gives an empty vector. A line keeps any NUL characters it holds.
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> linesStartingWith(const std::string& log, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

fs::path artefactsFolder() {
    const fs::path folder = ZENTAVO_TEST_ARTEFACTS;
    fs::create_directories(folder);
    return folder;
}

} // namespace zentavo::test
