#include "host_runner.h"

#include "support/test_support.h"

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zentavo::test {

namespace {

std::vector<std::string> hostEnvironment(const std::filesystem::path& home) {
    const std::filesystem::path runtime = home / ".runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if (variable.rfind("HOME=", 0) && variable.rfind("QT_QPA_PLATFORM=", 0) &&
            variable.rfind("XDG_RUNTIME_DIR=", 0))
            variables.push_back(variable);
    }
    variables.push_back("HOME=" + home.string());
    variables.push_back("QT_QPA_PLATFORM=offscreen");
    variables.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    return variables;
}

std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> result;
    for (std::string& word : words)
        result.push_back(word.data());
    result.push_back(nullptr);
    return result;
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

HostRun runHost(const std::vector<std::string>& arguments, const std::filesystem::path& home) {
    TempDir capture;
    const std::string outPath = (capture / "stdout").string(),
                      errPath = (capture / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<std::string> argv{hostExecutable()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = hostEnvironment(home);
    auto argvPointers = pointers(argv), envPointers = pointers(envp);
    HostRun run;
    pid_t child = 0;
    const int failure = posix_spawn(&child, argv[0].c_str(), &actions, nullptr, argvPointers.data(),
                                    envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        run.err = "cannot start " + argv[0];
        return run;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        run.exitStatus = WEXITSTATUS(status);
    run.out = readWholeFile(outPath);
    run.err = readWholeFile(errPath);
    return run;
}

} // namespace zentavo::test
