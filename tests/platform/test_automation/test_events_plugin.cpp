// The test automation bundle: on "Do It" it plays the lines of the file
// named by ZENTAVO_TEST_EVENTS through the host's suites (event_script.h);
// on "Startup" it registers for all events and logs each one it hears
// ("test-events: heard 'Hd  '"), on "Shutdown" it removes the notifier. A
// suite the host does not give makes "Do It" answer 'Parm'.
#include "event_script.h"
#include "sdk/plugin_sdk.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Set from the message at the start of each AutoPluginMain call; acquire and releaseAll go through
// it, so neither may run before that.
SPBasicSuite* gBasic = nullptr;
Suites gSuites{};

// Asks for the given version first and then for each lower one down to 1, so a host that stops at
// version 2 is asked twice when the constant is 3. suite is written only on success.
template <typename Suite> bool acquire(const char* name, int32_t version, const Suite*& suite) {
    const void* found = nullptr;
    for (int32_t tried = version; tried >= 1; --tried)
        if (gBasic->AcquireSuite(name, tried, &found) == kSPNoError && found) {
            suite = static_cast<const Suite*>(found);
            return true;
        }
    std::fprintf(stderr, "test-events: the host has no suite \"%s\"\n", name);
    return false;
}

// The chain stops at the first suite the host lacks, so one missing suite gives one message on
// standard error.
bool acquireAll() {
    return acquire(kActionDescriptorSuite, kActionDescriptorSuiteVersion, gSuites.descriptor) &&
           acquire(kActionReferenceSuite, kActionReferenceSuiteVersion, gSuites.reference) &&
           acquire(kActionListSuite, kActionListSuiteVersion, gSuites.list) &&
           acquire(kActionControlSuite, kActionControlSuiteVersion, gSuites.control) &&
           acquire(kBasicActionControlSuite, kBasicActionControlSuiteVersion, gSuites.basicControl) &&
           acquire(kHandleSuite, kHandleSuiteVersion, gSuites.handle) &&
           acquire(kAliasUtilitySuite, kAliasUtilitySuiteVersion, gSuites.alias) &&
           acquire(kZStringSuite, kZStringSuiteVersion, gSuites.zstring);
}

void releaseAll() {
    const std::pair<const char*, int32_t> suites[] = {
        {kActionDescriptorSuite, kActionDescriptorSuiteVersion},
        {kActionReferenceSuite, kActionReferenceSuiteVersion},
        {kActionListSuite, kActionListSuiteVersion},
        {kActionControlSuite, kActionControlSuiteVersion},
        {kBasicActionControlSuite, kBasicActionControlSuiteVersion},
        {kHandleSuite, kHandleSuiteVersion},
        {kAliasUtilitySuite, kAliasUtilitySuiteVersion},
        {kZStringSuite, kZStringSuiteVersion}};
    for (const auto& [name, version] : suites)
        gBasic->ReleaseSuite(name, version);
}

// The callback that "Startup" hands to AddNotify; event and descriptor are turned into text by the
// script helpers.
void heard(DescriptorEventID event, PIActionDescriptor descriptor, PIDialogRecordOptions, void*) {
    std::fprintf(stderr, "test-events: heard %s %s\n", idText(gSuites, event).c_str(),
                 describe(gSuites, descriptor).c_str());
    std::fflush(stderr);
}

// Reads the whole script before playing it, because a suspend line needs all the lines after it.
// The answer is 0 whatever the lines bring; the outcome of a suspended run is only logged.
SPErr doIt() {
    const char* scriptPath = std::getenv("ZENTAVO_TEST_EVENTS");
    // getenv gives null for an unset variable, and a null path must not reach the stream.
    std::ifstream script(scriptPath ? scriptPath : "");
    std::vector<std::string> lines;
    for (std::string line; std::getline(script, line);)
        lines.push_back(line);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // rfind with position 0 can match only at the start, so this is a prefix test.
        if (line.rfind("suspend ", 0) == 0) {
            // For suspend "Two steps" the quotes are at 8 and 18, and substr(9, 9) gives the name.
            // Searching for the last quote keeps quotes inside the name.
            const size_t open = line.find('"'), close = line.rfind('"');
            const std::string name = line.substr(open + 1, close - open - 1);
            // The remaining lines must be in place before SuspendHistory gets the runner. The
            // return below keeps the loop from playing them a second time.
            setSuspendedLines(gSuites, std::vector<std::string>(lines.begin() + long(i) + 1, lines.end()));
            PIActionReference document = nullptr;
            gSuites.reference->Make(&document);
            gSuites.reference->PutEnumerated(document, fourCC("Dcmn"), fourCC("Ordn"), fourCC("Trgt"));
            ASZString historyName = nullptr;
            gSuites.zstring->MakeFromCString(name.c_str(), &historyName);
            const SPErr result =
                gSuites.control->SuspendHistory(document, suspendedRunner(), nullptr, historyName);
            std::fprintf(stderr, "test-events: suspended run -> %d\n", result);
            // Both the string and the reference were made here, so they are given back here once
            // the call is over.
            gSuites.zstring->Release(historyName);
            gSuites.reference->Free(document);
            return 0;
        }
        runLine(gSuites, line);
    }
    return 0;
}

} // namespace

ZENTAVO_EXPORT SPErr AutoPluginMain(const char* caller, const char* selector, void* message) {
    auto* automation = static_cast<AutomationMessage*>(message);
    gBasic = automation->basic;
    const bool fromInterface = gBasic->IsEqual(caller, kCallerInterface);
    // Answered before any suite is acquired, so it works on a host that lacks some.
    if (fromInterface && gBasic->IsEqual(selector, kSelectorAboutText)) {
        std::fprintf(stderr, "test-events: about\n");
        return 0;
    }
    if (!acquireAll()) {
        releaseAll();
        return kSPBadParameterError;
    }
    // Stays 0 for a caller and selector that no branch below handles, so such messages count as a
    // success.
    SPErr result = 0;
    if (fromInterface && gBasic->IsEqual(selector, kSelectorStartup))
        result = gSuites.control->AddNotify(automation->plugInRef, eventAll, heard, nullptr);
    else if (fromInterface && gBasic->IsEqual(selector, kSelectorShutdown))
        result = gSuites.control->RemoveNotify(automation->plugInRef, eventAll);
    else if (gBasic->IsEqual(caller, kCallerPhotoshop) && gBasic->IsEqual(selector, kSelectorDoIt))
        result = doIt();
    std::fprintf(stderr, "test-events: %s %s -> %d\n", caller, selector, result);
    releaseAll();
    return result;
}
