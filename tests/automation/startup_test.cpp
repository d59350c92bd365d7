// The start-up hook: the welcome at the first start of each host version,
// in its language, once for both bundles, and the first-run marker.
#include "automation_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace zentavo::test;

namespace {

// Starts the host without a document, again and again in one temporary home, and checks the
// alerts, the marker file and the trace after each start. The rows depend on their order: the
// first for a host version shows the welcome and leaves the marker, and a repeated row finds that
// marker and has to stay silent. Other versions have markers of their own, so they are welcomed
// again.
class Startup : public AutomationTest {};

TEST_F(Startup, TheFirstStartOfEachHostVersionWelcomesOnceAndWritesItsMarker) {
    struct Case {
        const char* host;
        int version;
        const char* language;
        const char* marker;
        const char* welcome; // the start of the welcome, or null for none
    } cases[] = {
        {"photoshop", 20, "en", "ZentavoAutoPhotoshop20.ini",
         "Zentavo | Welcome to Zentavo!\n\nTo use the Zentavo format plugin open a raw file as you "
         "normally do.\n\nTo apply Adobe Camera Raw to the image choose File > Automate > Camera Raw "
         "Filter or Camera Raw Smart Filter from the menu."},
        {"photoshop", 20, "en", "ZentavoAutoPhotoshop20.ini", nullptr},
        {"photoshop", 13, "en", "ZentavoAutoPhotoshop13.ini", "Zentavo | Welcome to Zentavo!"},
        {"elements", 11, "en", "ZentavoAutoElements11.ini",
         "Zentavo | Welcome to Zentavo!\n\nTo use the Zentavo format plugin open a raw file as you "
         "normally do.\n\nTo apply Adobe Camera Raw to the image choose File > Automation Tools > "
         "Camera Raw Filter or Camera Raw Smart Filter from the menu."},
        {"elements", 11, "en", "ZentavoAutoElements11.ini", nullptr},
        {"photoshop", 14, "de", "ZentavoAutoPhotoshop14.ini",
         "Zentavo | Wilkommen zu Zentavo!\n\nUm das Zentavo Format-Plugin zu verwenden, öffnen Sie "
         "wie üblich eine Raw-Datei.\n\nUm Adobe Camera Raw auf ein Bild anzuwenden, wählen Sie Datei "
         "> Automatisieren > Camera Raw Filter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + std::to_string(c.version) + " " + c.language);
        const AutomationRun run =
            start(on(c.host, c.version, {"--language", c.language}));
        // alerts() is used below because runAlerts() would leave out the very welcome under test.
        ASSERT_EQ(run.host.exitStatus, 0) << run.host.err;
        const auto alerts = run.alerts();
        if (c.welcome) {
            ASSERT_EQ(alerts.size(), 1u) << run.host.err; // both bundles, one welcome
            // A prefix test, so a row may hold the whole welcome or just its beginning.
            EXPECT_EQ(alerts[0].rfind(c.welcome, 0), 0u) << alerts[0];
        } else {
            EXPECT_TRUE(alerts.empty()) << alerts[0];
        }
        // Checked after silent starts too: the marker has to hold the same line whether or not the
        // welcome was shown.
        EXPECT_EQ(readWholeFile(prefs() / c.marker), "Zentavo2.06\n");
        // Each notifier is gone after the first event, so Shutdown removes nothing.
        size_t removed = 0;
        // Counts the occurrences by searching on from one character past the last match.
        for (size_t at = run.host.err.find("notifier removed"); at != std::string::npos;
             at = run.host.err.find("notifier removed", at + 1))
            ++removed;
        // Two bundles with one notifier each make two removals. A higher count would mean that one
        // was removed again at shutdown.
        EXPECT_EQ(removed, 2u) << run.host.err;
    }
}

} // namespace
