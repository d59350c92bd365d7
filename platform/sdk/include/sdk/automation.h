// The automation entry and the message it is given.
#pragma once

#include "sdk/suites.h"
#include "sdk/types.h"

#include <cstdint>

// Callers and selectors of the automation entry, compared through
// SPBasicSuite::IsEqual.
inline constexpr const char kCallerInterface[] = "SP Interface";
inline constexpr const char kSelectorAboutText[] = "About";
inline constexpr const char kSelectorStartup[] = "Startup";
inline constexpr const char kSelectorShutdown[] = "Shutdown";
inline constexpr const char kCallerPhotoshop[] = "PS Photoshop";
inline constexpr const char kSelectorDoIt[] = "Do It";

// The plug-in reference names the plug-in towards the host (for notifiers).
using PluginRef = void*;

struct AutomationMessage {
    void* data;             // host's per-plug-in data slot
    PluginRef plugInRef;    // the plug-in reference
    void* reserved;         //
    SPBasicSuite* basic;    // the basic suite
    void* actionParameters; // parameters of the recorded command; not used here
};

// AutoPluginMain / AutoPluginMain2.
using AutomationEntry = SPErr (*)(const char* caller, const char* selector, void* message);
inline constexpr const char kAutomationEntryName[] = "AutoPluginMain";
inline constexpr const char kAutomationEntryName2[] = "AutoPluginMain2";
