// Running zentavo-host from tests: headless, with a given HOME, capturing
// what it prints.
#pragma once

#include "support/test_support.h"

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zentavo::test {

using HostRun = ProgramRun;

// Runs the host with `arguments` and HOME = `home` (QT_QPA_PLATFORM=offscreen),
// through `launcher` when given (a program and its arguments that run the
// rest of the command line, such as setpriv to run it as another user).
HostRun runHost(const std::vector<std::string>& arguments, const std::filesystem::path& home,
                const std::vector<std::string>& launcher = {});

// Starts the host as runHost does, without waiting: its standard output and
// error go to `log`. The caller waits for the process or kills it.
pid_t startHost(const std::vector<std::string>& arguments, const std::filesystem::path& home,
                const std::filesystem::path& log);
// runHost, with `interruption`'s signal sent once the host's standard error
// holds its cue.
HostRun runHost(const std::vector<std::string>& arguments, const std::filesystem::path& home,
                const Interruption& interruption);

std::string hostExecutable();
// The build's plug-in bundles and system root.
std::filesystem::path buildBundlesFolder();
std::filesystem::path buildSystemRoot();

} // namespace zentavo::test
