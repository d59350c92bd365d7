/*
 * Waits for the host's first event to do the start-up work. addStartupNotifier registers
 * EventDumper, whose first call runs HookIntoApp and then takes the notifier off; notifierOn and
 * firstEventDone keep either step from being repeated.
 */
#include "automation/startup_hook.h"

#include "automation/auto_messages.h"
#include "automation/auto_state.h"
#include "automation/first_run_marker.h"
#include "automation/host_actions.h"
#include "shared/host_folders.h"
#include "shared/host_identity.h"
#include "shared/messages/alerts.h"

namespace zentavo::automation {

void addStartupNotifier() {
    if (notifierOn)
        return;
    if (controlSuite().AddNotify(gPlugInRef, eventAll, EventDumper, nullptr) == kSPNoError)
        notifierOn = true;
}

SPErr removeStartupNotifier() {
    if (!notifierOn)
        return kSPNoError;
    const SPErr result = controlSuite().RemoveNotify(gPlugInRef, eventAll);
    if (result == kSPNoError)
        notifierOn = false;
    return result;
}

void EventDumper(DescriptorEventID, PIActionDescriptor, PIDialogRecordOptions, void*) {
    if (firstEventDone)
        return;
    // Set before the work starts, so an event arriving while the welcome is on screen returns at
    // once.
    firstEventDone = true;
    HookIntoApp();
    // Nothing may escape into the host's event loop; a failed removal is
    // tried again at "Shutdown".
    try {
        removeStartupNotifier();
    } catch (...) {
    }
}

int32_t HookIntoApp() {
    try {
        // Comes first because later steps use its findings, such as the version in the marker's
        // name.
        getHostApp();
        if (isHostGerman()) {
            hostLanguage = 1;
            useGermanAutoMessages();
        }
        CreatePluginPrefsFolder();
        if (!readIniFile2()) {
            Info2(PRODUCTNAME, "%s",
                  autoText(isElements ? AutoText::WelcomeElements : AutoText::WelcomePhotoshop));
            // Follows the welcome, so an exception there leaves no marker and the next start tries
            // again.
            writeIniFile2();
        }
    } catch (...) {
        Info2(PRODUCTNAME, "Error when starting up Zentavo automation plugin.");
    }
    return 1;
}

} // namespace zentavo::automation
