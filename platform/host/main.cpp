// zentavo-host: a stand-in for the host application, to run the plug-ins.
#include "automation_commands.h"
#include "documents.h"
#include "format_session.h"
#include "host_options.h"
#include "host_setup.h"
#include "host_suites.h"
#include "os/dispatch.h"
#include "os/scripted_user.h"
#include "os/session.h"
#include "platform_noise.h"
#include "plugin_loader.h"
#include "shared/file_helpers.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zentavo::host;

namespace {

const LoadedPlugin* formatPlugin(const std::vector<LoadedPlugin>& plugins) {
    for (const LoadedPlugin& plugin : plugins)
        if (plugin.formatEntry)
            return &plugin;
    return nullptr;
}

void reportUnusedAnswers() {
    const auto left = zentavo::os::pendingAnswers();
    if (left.empty())
        return;
    std::fprintf(stderr, "scripted user: %zu answers not used:\n", left.size());
    for (const std::string& answer : left)
        std::fprintf(stderr, "scripted user:   %s\n", answer.c_str());
}

// Every alert a plug-in shows, with its whole text, and every dialog, by its
// window controller's class, on standard error:
//   zentavo-host: alert shown: TEXT | INFORMATIVE TEXT
//   zentavo-host: dialog shown: Dialog_Zentavo "TITLE"
class AlertLog : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show)
            return false;
        if (const auto* box = qobject_cast<QMessageBox*>(watched)) {
            std::fprintf(stderr, "zentavo-host: alert shown: %s | %s\n",
                         box->text().toStdString().c_str(),
                         box->informativeText().toStdString().c_str());
        } else if (const auto* dialog = qobject_cast<QDialog*>(watched)) {
            std::fprintf(stderr, "zentavo-host: dialog shown: %s \"%s\"\n",
                         dialog->objectName().toStdString().c_str(),
                         dialog->windowTitle().toStdString().c_str());
        }
        std::fflush(stderr);
        return false;
    }
};

// What a user would see in the folders right before quitting, one line per
// file: before quit: FOLDER/NAME
void listFolders(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            std::printf("before quit: %s/%s\n", folder.c_str(), name.c_str());
    }
    std::fflush(stdout);
}

// SIGINT and SIGTERM ask the host to quit, as the platform's Quit command
// does: the plug-ins hear of it at once (a conversion in progress is
// cancelled), the open in progress ends after its current call, and the
// session ends as at any quit. A second signal ends the process at once.
// The handler only wakes a thread, which makes the request.
int quitSignalPipe[2] = {-1, -1};

void onQuitSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(quitSignalPipe[1], &byte, 1);
}

void quitOnSignals() {
    if (pipe2(quitSignalPipe, O_CLOEXEC) != 0)
        return;
    std::thread([] {
        char byte;
        while (read(quitSignalPipe[0], &byte, 1) < 0 && errno == EINTR) {
        }
        zentavo::os::requestQuit();
    }).detach();
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int run(const HostOptions& options) {
    const std::string folder =
        options.pluginsFolder.empty() ? defaultPluginsFolder() : options.pluginsFolder;
    std::vector<LoadedPlugin> plugins;
    if (!loadPlugins(folder, plugins))
        return 1;
    for (const std::string& suite : options.withheldSuites)
        withholdSuite(suite);
    if (isAutomationCommand(options.command)) {
        const int status = runAutomationCommand(options, plugins);
        reportUnusedAnswers();
        return status;
    }
    const LoadedPlugin* plugin = formatPlugin(plugins);
    if (!plugin) {
        std::fprintf(stderr, "zentavo-host: no format plug-in (PluginMain) in %s\n",
                     folder.c_str());
        return 1;
    }
    DocumentWriter documents(options.outFolder);
    int status = 0;
    {
        FormatSession session(*plugin, documents, options.trace, options.passThrough);
        if (options.command == "about") {
            session.about();
        } else if (session.open(options.files) == 0) {
            std::fprintf(stderr, "zentavo-host: nothing was opened\n");
            status = 1;
        }
        listFolders(options.listBeforeQuit);
    } // the session ends when the host quits
    reportUnusedAnswers();
    if (zentavo::os::quitRequested()) {
        std::fprintf(stderr, "zentavo-host: quit on request\n");
        status = 1;
    }
    return status;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "zentavo-host: %s\nTry 'zentavo-host --help'\n", message.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options)
        return usageError(error);
    if (options->help) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    // Made before any plug-in runs, as zentavo-convert does, so that a folder
    // that cannot be made stops the run before anything is converted.
    if (!options->outFolder.empty() && !zentavo::prepareOutputFolder(options->outFolder, error)) {
        std::fprintf(stderr, "zentavo-host: %s\n", error.c_str());
        return 1;
    }
    dropPlatformNoise();
    if (!options->gui)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zentavo-host"));
    zentavo::os::setEventProcessor(
        [](int ms) { QCoreApplication::processEvents(QEventLoop::AllEvents, ms); });
    if (!applyIdentity(*options, error))
        return usageError(error);
    setPlayInProgress(options->play);
    quitOnSignals();
    AlertLog alertLog;
    application.installEventFilter(&alertLog);
    const int status = run(*options);
    zentavo::os::setEventProcessor(nullptr);
    return status;
}
