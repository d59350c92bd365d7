/*
 * Runs the automation commands: menu only prints the session's lines, while start and automate
 * bring up an action host, start the plug-in session, do their work and quit it. Documents are
 * loaded into the host's model before the session starts, and outputs are written from that same
 * model after the run.
 */
#include "automation_commands.h"

#include "action_host.h"
#include "action_suites.h"
#include "automation_session.h"
#include "camera_raw_open.h"
#include "document_json.h"
#include "document_output.h"
#include "vocabulary.h"

#include <cstdio>

namespace zentavo::host {

namespace {

// Returns the exit status, which is 1 only for an unknown title or a failed write; the plug-in's
// own result is printed and does not change it. With "about" as the first file argument, the title
// is the second and no output is written.
int runCommand(const HostOptions& options, AutomationSession& session, ActionHost& host) {
    if (options.command == "start")
        return 0;
    const bool about = options.files[0] == "about";
    const std::string& title = about ? options.files[1] : options.files[0];
    int32_t result = 0;
    const bool found = about ? session.about(title, result) : session.doIt(title, result);
    if (!found) {
        std::fprintf(stderr, "zentavo-host: no automation command \"%s\" is installed\n",
                     title.c_str());
        return 1;
    }
    std::fprintf(stderr, "zentavo-host: automate \"%s\" returned %d\n", title.c_str(), result);
    std::string error;
    if (!about && !options.outFolder.empty() &&
        !writeOutputs(host.model(), options.outFolder, error)) {
        std::fprintf(stderr, "zentavo-host: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

bool isAutomationCommand(const std::string& command) {
    return command == "automate" || command == "start" || command == "menu";
}

int runAutomationCommand(const HostOptions& options, const std::vector<LoadedPlugin>& plugins) {
    AutomationSession session(plugins, options.trace);
    if (options.command == "menu") {
        for (const std::string& line : session.menu(options.isElements()))
            std::printf("%s\n", line.c_str());
        return 0;
    }
    std::vector<DescriptorEventID> refused;
    // Packs four characters with the first in the highest byte, so "Opn " becomes 0x4F706E20. The
    // uint8_t casts stop characters above 0x7F from sign-extending over the other bytes.
    for (const std::string& code : options.refusedEvents)
        refused.push_back(OSType(uint8_t(code[0])) << 24 | OSType(uint8_t(code[1])) << 16 |
                          OSType(uint8_t(code[2])) << 8 | OSType(uint8_t(code[3])));
    ActionHost host({options.trace, options.isElements(), options.hostVersion(), refused});
    installActionSuites();
    host.setCameraRawOpener(
        cameraRawOpener(!options.isElements(), options.isElements(), options.hostVersion()));
    std::string error;
    // The second argument names documents only in a real run; after "about" it is the title, so
    // loading is skipped. A failed load returns before the session has started, so no quit is due.
    if (options.command == "automate" && options.files[0] != "about" &&
        !loadDocuments(options.files[1], host.model(), error)) {
        std::fprintf(stderr, "zentavo-host: %s\n", error.c_str());
        return 1;
    }
    session.start();
    host.announce(typeIdOf("hostFocusChanged"), Descriptor{});
    const int status = runCommand(options, session, host);
    session.quit();
    // Counted after quit, so objects freed during it are not reported. Leftovers do not alter the
    // exit status.
    if (const int left = liveActionObjects())
        std::fprintf(stderr, "zentavo-host: %d action objects were not freed\n", left);
    return status;
}

} // namespace zentavo::host
