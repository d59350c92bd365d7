/*
 * Starts programs with posix_spawn and collects how they ended. runTask waits on the calling
 * thread, either blocking in waitpid or, when it has a stop callback, polling; launchDetached
 * leaves the waiting to a thread of its own. Both wait because an ended child that nobody waits
 * for would stay as a zombie.
 */
#include "os/tasks.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace zentavo::os {

namespace {

bool spawn(const std::string& launchPath, const std::vector<std::string>& arguments, pid_t& child,
           std::string& error) {
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.push_back(launchPath);
    words.insert(words.end(), arguments.begin(), arguments.end());
    // argv points into words, so the pointers are taken only once words is complete, and words
    // must live until posix_spawn returns.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // posix_spawn returns its error number instead of setting errno.
    const int failure =
        posix_spawn(&child, launchPath.c_str(), nullptr, nullptr, argv.data(), environ);
    if (failure != 0) {
        error = "cannot launch " + launchPath + ": " + std::strerror(failure);
        return false;
    }
    return true;
}

bool waitFor(pid_t child, int& status) {
    for (;;) {
        if (waitpid(child, &status, 0) == child)
            return true;
        // A signal handler may interrupt the wait; that alone is no failure.
        if (errno != EINTR)
            return false;
    }
}

// Waits for the child, ending it once `stopRequested` says so.
bool waitUnlessStopped(pid_t child, int& status, const std::function<bool()>& stopRequested) {
    using Clock = std::chrono::steady_clock;
    // The maximum also marks that SIGTERM has not been sent yet; once a real time is set,
    // stopRequested is not asked again.
    Clock::time_point killAt = Clock::time_point::max();
    for (;;) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            return true;
        if (ended < 0 && errno != EINTR)
            return false;
        if (killAt == Clock::time_point::max() && stopRequested()) {
            kill(child, SIGTERM);
            killAt = Clock::now() + std::chrono::seconds(2);
        }
        // Until waitpid reaps it the child keeps its pid, so repeating the signal each round
        // cannot hit another process.
        if (Clock::now() >= killAt)
            kill(child, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

TaskOutcome runTask(const std::string& launchPath, const std::vector<std::string>& arguments,
                    const std::function<bool()>& stopRequested) {
    TaskOutcome outcome;
    pid_t child = 0;
    if (!spawn(launchPath, arguments, child, outcome.error))
        return outcome;
    outcome.started = true;
    int status = 0;
    const bool waited = stopRequested ? waitUnlessStopped(child, status, stopRequested)
                                      : waitFor(child, status);
    if (!waited) {
        outcome.error = std::string("cannot wait for ") + launchPath + ": " + std::strerror(errno);
        return outcome;
    }
    // Exit code 3 gives exited with exitStatus 3; a child ended by a signal keeps exitStatus -1
    // and fills signal instead.
    if (WIFEXITED(status)) {
        outcome.exited = true;
        outcome.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

bool launchDetached(const std::string& launchPath, const std::vector<std::string>& arguments) {
    pid_t child = 0;
    std::string error;
    if (!spawn(launchPath, arguments, child, error))
        return false;
    std::thread([child] {
        int status = 0;
        waitFor(child, status);
    }).detach();
    return true;
}

} // namespace zentavo::os
