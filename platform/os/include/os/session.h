// Process-wide facts of the running session that the host decides and the
// plug-ins read: whether a person is at the controls, the operating-system
// version text, the modifier keys held, the titles of the main menu, and
// whether the application has been asked to quit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zentavo::os {

// Interactive: real windows wait for a person and workspace requests are
// carried out. Non-interactive (the default): dialogs without a scripted
// answer press their default button.
void setInteractive(bool interactive);
bool isInteractive();

// The operating-system version as the platform words it, for example
// "Version 10.15.7 (Build 19H15)".
void setOperatingSystemVersion(const std::string& text);
std::string operatingSystemVersion();

// Modifier keys of the current event; the Alt (Option) key is this bit.
constexpr uint32_t kAlternateKeyMask = 0x80000;
void setModifierFlags(uint32_t flags);
uint32_t currentModifierFlags();

// The main menu bar: the title of each item's submenu, left to right.
void setMainMenuTitles(const std::vector<std::string>& titles);
std::optional<std::string> mainMenuItemTitle(int index);

// The application has been asked to quit (the platform's termination
// request; the host stand-in makes it on SIGINT and SIGTERM). The observers
// run at once, on the requesting thread, so they must be quick and
// thread-safe; the host ends what it is doing once its current call
// returns. An observer added after the request runs as it is added.
void requestQuit();
bool quitRequested();
void onQuitRequested(std::function<void()> observer);

} // namespace zentavo::os
