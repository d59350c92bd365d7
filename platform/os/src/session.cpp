/*
 * Keeps session facts that one part of the process sets and others read, possibly from other
 * threads. Single values are atomics, the texts share a mutex and are handed out as copies, and
 * the quit state has a mutex of its own. A quit request takes effect once: it runs the observers
 * registered so far, and those added later run straight away.
 */
#include "os/session.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace zentavo::os {

namespace {
std::atomic<bool> interactive{false};
std::atomic<uint32_t> modifierFlags{0};
std::mutex textMutex;
std::string osVersion = "Version 10.15.7 (Build 19H15)";
std::vector<std::string> menuTitles;

std::atomic<bool> quitting{false};
std::mutex quitMutex;

// Never destroyed: a quit request may come from another thread while the
// process is already ending.
std::vector<std::function<void()>>& quitObservers() {
    static auto* observers = new std::vector<std::function<void()>>;
    return *observers;
}
} // namespace

void setInteractive(bool value) {
    interactive = value;
}
bool isInteractive() {
    return interactive;
}

void setOperatingSystemVersion(const std::string& text) {
    std::lock_guard lock(textMutex);
    osVersion = text;
}

std::string operatingSystemVersion() {
    std::lock_guard lock(textMutex);
    return osVersion;
}

void setModifierFlags(uint32_t flags) {
    modifierFlags = flags;
}
uint32_t currentModifierFlags() {
    return modifierFlags;
}

void setMainMenuTitles(const std::vector<std::string>& titles) {
    std::lock_guard lock(textMutex);
    menuTitles = titles;
}

std::optional<std::string> mainMenuItemTitle(int index) {
    std::lock_guard lock(textMutex);
    if (index < 0 || size_t(index) >= menuTitles.size())
        return std::nullopt;
    return menuTitles[size_t(index)];
}

void requestQuit() {
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(quitMutex);
        // Set under quitMutex, the lock under which onQuitRequested tests it, so an observer is
        // either in the copy below or run by onQuitRequested, never both or neither.
        if (quitting.exchange(true))
            return;
        observers = quitObservers();
    }
    // Called unlocked, so an observer may itself call onQuitRequested.
    for (const auto& observer : observers)
        observer();
}

bool quitRequested() {
    return quitting;
}

void onQuitRequested(std::function<void()> observer) {
    {
        std::lock_guard lock(quitMutex);
        if (!quitting) {
            quitObservers().push_back(std::move(observer));
            return;
        }
    }
    observer();
}

} // namespace zentavo::os
