#include "standin_root.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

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
    // ASSERT_EQ leaves only this function, not the test that called it. A test that cannot go on
    // without the root has to check HasFatalFailure() or wrap the call in ASSERT_NO_FATAL_FAILURE.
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

} // namespace zentavo::test
