#include "standin_root.h"

#include "support/test_support.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace fs = std::filesystem;

namespace zentavo::test {

void makeSystemRoot(const fs::path& folder, const RootOptions& options) {
    std::vector<std::string> argv{ZENTAVO_MAKE_SYSTEM_ROOT};
    if (options.dngConverterVersion) {
        argv.push_back("--dng-converter-version");
        argv.push_back(*options.dngConverterVersion);
    }
    if (!options.withDngConverter)
        argv.push_back("--without-dng-converter");
    if (!options.withCameraRaw)
        argv.push_back("--without-camera-raw");
    argv.push_back(ZENTAVO_BUILD_SYSTEM_ROOT);
    argv.push_back(folder.string());
    const ProgramRun run = runProgram(argv);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
}

fs::path cameraRawBinary(const fs::path& root, const std::string& versionFolder) {
    return root / "Library/Application Support/Adobe/Plug-Ins" / versionFolder /
           "File Formats/Camera Raw.plugin/Contents/MacOS/Camera Raw";
}

fs::path dngConverterApp(const fs::path& root) {
    return root / "Applications/Adobe DNG Converter.app";
}

fs::path dngConverterExecutable(const fs::path& root) {
    return dngConverterApp(root) / "Contents/MacOS/Adobe DNG Converter";
}

fs::path forwardingPluginFolder() {
    return ZENTAVO_FORWARDING_BUNDLES_DIR;
}

ProgramRun runProgram(const std::vector<std::string>& arguments) {
    TempDir capture;
    const std::string outPath = (capture / "stdout").string(),
                      errPath = (capture / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<std::string> words = arguments;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    ProgramRun run;
    pid_t child = 0;
    const int failure = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        run.err = "cannot start " + arguments[0];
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
