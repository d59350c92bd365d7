/*
 * Checks the session values that the host sets and plug-ins read: system version, modifier keys,
 * menu titles and the quit request. They are held for the whole process, so what one test sets is
 * visible to those after it.
 */
#include "os/session.h"

#include <gtest/gtest.h>

namespace {

using namespace zentavo::os;

TEST(Session, OperatingSystemVersionHasTheFormOfThePlatform) {
    // This is the value before any call to the setter, so no earlier test in the process may
    // change it.
    EXPECT_EQ(operatingSystemVersion(), "Version 10.15.7 (Build 19H15)");
    setOperatingSystemVersion("Version 10.12.6 (Build 16G29)");
    EXPECT_EQ(operatingSystemVersion(), "Version 10.12.6 (Build 16G29)");
}

TEST(Session, ModifierKeys) {
    EXPECT_EQ(currentModifierFlags() & kAlternateKeyMask, 0u);
    setModifierFlags(kAlternateKeyMask);
    EXPECT_NE(currentModifierFlags() & kAlternateKeyMask, 0u);
    setModifierFlags(0);
}

TEST(Session, MainMenuTitlesByIndex) {
    EXPECT_FALSE(mainMenuItemTitle(2));
    setMainMenuTitles({"Photoshop", "File", "Bearbeiten"});
    // Indexes start at 0, so 2 is the third title; 3 is one past the end and gives nothing, as
    // does -1.
    EXPECT_EQ(mainMenuItemTitle(2), "Bearbeiten");
    EXPECT_FALSE(mainMenuItemTitle(3));
    EXPECT_FALSE(mainMenuItemTitle(-1));
}

// The quit request cannot be taken back, so this is the process's only one.
TEST(Session, QuitRequestReachesEveryObserverOnce) {
    int early = 0, late = 0;
    onQuitRequested([&] { ++early; });
    EXPECT_FALSE(quitRequested());
    requestQuit();
    // A repeated request must not call the observers again: early stays at 1.
    requestQuit();
    EXPECT_TRUE(quitRequested());
    EXPECT_EQ(early, 1);
    onQuitRequested([&] { ++late; }); // added after the request: runs at once
    EXPECT_EQ(late, 1);
}

} // namespace
