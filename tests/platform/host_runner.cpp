/*
 * Builds the command line and environment for running the host program from tests, then either
 * waits for it or leaves it running. Both runHost overloads pass argv and the environment to
 * runProgram and return its result, while startHost spawns the process itself and gives back the
 * pid. All three get their environment from hostEnvironment, which keeps the test process's
 * variables except for the three it replaces.
 */
#include "host_runner.h"

#include "support/test_support.h"

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace zentavo::test {

namespace {

std::vector<std::string> hostEnvironment(const std::filesystem::path& home) {
    const std::filesystem::path runtime = home / ".runtime";
    std::filesystem::create_directories(runtime);
    // The XDG rules want a runtime folder that its owner alone can enter. create_directories
    // follows the umask and may leave it wider, so the mode is set explicitly.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        // rfind with position 0 gives 0 only when the text starts with the prefix, so a nonzero
        // result means keep. "HOME=/root" gives 0 and is dropped; "HOMEPAGE=x" gives npos and
        // stays. Without this the child would get two entries for one name.
        if (variable.rfind("HOME=", 0) && variable.rfind("QT_QPA_PLATFORM=", 0) &&
            variable.rfind("XDG_RUNTIME_DIR=", 0))
            variables.push_back(variable);
    }
    variables.push_back("HOME=" + home.string());
    variables.push_back("QT_QPA_PLATFORM=offscreen");
    variables.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    return variables;
}

} // namespace

std::string hostExecutable() {
    return ZENTAVO_HOST_EXECUTABLE;
}
std::filesystem::path buildBundlesFolder() {
    return ZENTAVO_BUILD_BUNDLES_DIR;
}
std::filesystem::path buildSystemRoot() {
    return ZENTAVO_BUILD_SYSTEM_ROOT;
}

HostRun runHost(const std::vector<std::string>& arguments, const std::filesystem::path& home,
                const std::vector<std::string>& launcher) {
    std::vector<std::string> argv = launcher;
    argv.push_back(hostExecutable());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const std::vector<std::string> environment = hostEnvironment(home);
    return runProgram(argv, &environment);
}

pid_t startHost(const std::vector<std::string>& arguments, const std::filesystem::path& home,
                const std::filesystem::path& log) {
    std::vector<std::string> argv{hostExecutable()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = hostEnvironment(home);
    std::vector<char*> argvPointers = pointersTo(argv), envPointers = pointersTo(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added: descriptor 1 must already be the log when it
    // is copied to 2, or errors would go to the test's own output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = -1;
    // posix_spawn returns an error number, and the pid is unspecified after a failure, so it is
    // put back to -1 for the caller to test.
    if (posix_spawn(&child, argvPointers[0], &actions, nullptr, argvPointers.data(),
                    envPointers.data()) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

HostRun runHost(const std::vector<std::string>& arguments, const std::filesystem::path& home,
                const Interruption& interruption) {
    std::vector<std::string> argv = {hostExecutable()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const std::vector<std::string> environment = hostEnvironment(home);
    return runProgram(argv, &environment, interruption);
}

} // namespace zentavo::test
