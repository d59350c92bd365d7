/*
 * Checks that runTask starts a program, waits for it and tells apart a normal exit, an end by
 * signal and a failed launch. An optional callback lets the caller ask for the child to be stopped
 * while it runs. Success needs a normal exit with status 0.
 */
#include "os/tasks.h"
#include "support/test_support.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace zentavo::os;

TEST(Tasks, TheExitStatusComesBack) {
    const auto ok = runTask("/bin/sh", {"-c", "exit 0"});
    EXPECT_TRUE(ok.started);
    EXPECT_TRUE(ok.succeeded());
    const auto three = runTask("/bin/sh", {"-c", "exit 3"});
    EXPECT_TRUE(three.exited);
    EXPECT_EQ(three.exitStatus, 3);
    EXPECT_FALSE(three.succeeded());
}

TEST(Tasks, ArgumentsArriveAsSeparateWordsWithoutAShell) {
    zentavo::test::TempDir dir;
    const auto out = dir / "args.txt";
    // With -c, the shell takes the first word after the script as $0, here the output file, and
    // the rest as "$@". printf repeats its format for each word, hence the bar after the last one.
    // "$HOME" must arrive unexpanded.
    const auto outcome = runTask("/bin/sh", {"-c", "printf '%s|' \"$@\" > \"$0\"", out.string(),
                                             "a b", "$HOME", "; rm -rf x"});
    ASSERT_TRUE(outcome.succeeded()) << outcome.error;
    EXPECT_EQ(zentavo::test::readWholeFile(out), "a b|$HOME|; rm -rf x|");
}

// A child that may never end (a converter stuck on a damaged file) is ended
// once the caller asks to stop: politely first, by force when it ignores that.
TEST(Tasks, AStopRequestEndsTheChild) {
    // In the first case exec replaces the shell, so SIGTERM reaches sleep itself. The second
    // ignores SIGTERM and ends only by SIGKILL; its trap comes before the ready file, or the stop
    // could arrive while SIGTERM still works.
    const struct {
        const char* script; // "$0" is a file that says the child is ready
        int endingSignal;
    } cases[] = {
        {": > \"$0\"; exec sleep 30", SIGTERM},
        {"trap '' TERM; : > \"$0\"; while :; do sleep 0.1; done", SIGKILL},
    };
    for (const auto& c : cases) {
        zentavo::test::TempDir dir;
        const std::filesystem::path ready = dir / "ready";
        // The callback asks for a stop once the ready file exists, so the child is surely running
        // its script when it is signalled.
        const auto outcome = runTask("/bin/sh", {"-c", c.script, ready.string()},
                                     [&ready] { return std::filesystem::exists(ready); });
        EXPECT_TRUE(outcome.started) << c.script;
        EXPECT_FALSE(outcome.succeeded()) << c.script;
        EXPECT_EQ(outcome.signal, c.endingSignal) << c.script;
    }
    // A callback that never asks for a stop leaves the result unchanged.
    EXPECT_TRUE(runTask("/bin/sh", {"-c", "exit 0"}, [] { return false; }).succeeded());
}

TEST(Tasks, AMissingOrNonExecutableProgramIsAFailureNotACrash) {
    const auto missing = runTask("/nonexistent/Adobe DNG Converter", {"-c"});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.succeeded());
    EXPECT_NE(missing.error.find("cannot launch"), std::string::npos);

    zentavo::test::TempDir dir;
    std::ofstream(dir / "plain") << "data";
    EXPECT_FALSE(runTask((dir / "plain").string(), {}).succeeded());
}

TEST(Tasks, ASignalEndIsNotSuccess) {
    // $$ is the shell's own pid, so the shell kills itself and has no exit status to report.
    const auto killed = runTask("/bin/sh", {"-c", "kill -9 $$"});
    EXPECT_TRUE(killed.started);
    EXPECT_FALSE(killed.exited);
    EXPECT_EQ(killed.signal, 9);
    EXPECT_FALSE(killed.succeeded());
}

} // namespace
