// The automation plug-ins' entry: "About", "Startup" and "Shutdown" from
// the plug-in interface, "Do It" for the menu command. One source, two
// bundles: ZentavoAuto exports AutoPluginMain (variant 0), ZentavoAuto2
// exports AutoPluginMain2, which runs the same entry as variant 1.
#include "automation/auto_state.h"
#include "automation/filter_run.h"
#include "automation/startup_hook.h"
#include "sdk/plugin_sdk.h"
#include "shared/host_suites.h"
#include "shared/messages/alerts.h"
#include "shared/product.h"
#include "shared/text_helpers.h"

namespace zentavo::automation {

namespace {

constexpr SPErr kParameterError = fourCC("Parm");

void showAbout() {
    char text[256];
    sprintf_s(text, sizeof text, "%s - %s", getProductVersion(), variantTitle());
    MessageBox(text, "About", false);
}

SPErr dispatch(SPBasicSuite& basic, const char* caller, const char* selector) {
    if (basic.IsEqual(caller, kCallerInterface)) {
        if (basic.IsEqual(selector, kSelectorAboutText)) {
            showAbout();
        } else if (basic.IsEqual(selector, kSelectorStartup)) {
            addStartupNotifier();
        } else if (basic.IsEqual(selector, kSelectorShutdown)) {
            const SPErr removed = removeStartupNotifier();
            PIUSuitesRelease();
            return removed;
        }
        return kSPNoError;
    }
    if (basic.IsEqual(caller, kCallerPhotoshop) && basic.IsEqual(selector, kSelectorDoIt))
        runCameraRawAsFilter_suspended(); // the host is never told of a stop or cancel
    return kSPNoError;
}

// Resets the variant on every way out of the entry.
struct VariantReset {
    ~VariantReset() { filterNumber = 0; }
};

} // namespace

SPErr autoPluginMain(const char* caller, const char* selector, void* message) {
    VariantReset reset;
    try {
        auto* automation = static_cast<AutomationMessage*>(message);
        if (!automation || !automation->basic)
            return kParameterError;
        sSPBasic = automation->basic;
        gPlugInRef = automation->plugInRef;
        return dispatch(*automation->basic, caller, selector);
    } catch (...) {
        MessageBox("There was a problem with the Zentavo automation plugin.", "Zentavo Error", false);
        return kParameterError;
    }
}

} // namespace zentavo::automation

#ifdef ZENTAVO_AUTO_VARIANT_SMART_OBJECT
ZENTAVO_EXPORT SPErr AutoPluginMain2(const char* caller, const char* selector, void* message) {
    zentavo::automation::filterNumber = 1;
    return zentavo::automation::autoPluginMain(caller, selector, message);
}
#else
ZENTAVO_EXPORT SPErr AutoPluginMain(const char* caller, const char* selector, void* message) {
    return zentavo::automation::autoPluginMain(caller, selector, message);
}
#endif
