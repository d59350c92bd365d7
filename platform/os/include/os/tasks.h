// Running a program as a child process and waiting for it to end.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zentavo::os {

struct TaskOutcome {
    bool started = false; // the program could be launched
    bool exited = false;  // it ended by exiting (not by a signal)
    int exitStatus = -1;  // its exit status when it exited
    int signal = 0;       // the signal that ended it otherwise
    std::string error;    // why it could not be launched or waited for

    bool succeeded() const { return started && exited && exitStatus == 0; }
};

// Launches `launchPath` (no search of PATH) with `arguments` (not including
// the program name), inheriting the environment and the standard streams,
// and waits until it ends. A launch path that does not exist or cannot be
// executed is reported in the outcome, never thrown.
// While it waits, `stopRequested` (when given) is asked every few
// milliseconds; once it says so the child is asked to end (SIGTERM) and,
// should it not within two seconds, ended (SIGKILL).
TaskOutcome runTask(const std::string& launchPath, const std::vector<std::string>& arguments,
                    const std::function<bool()>& stopRequested = {});

// Launches without waiting; the child is reaped by a background thread.
bool launchDetached(const std::string& launchPath, const std::vector<std::string>& arguments);

} // namespace zentavo::os
