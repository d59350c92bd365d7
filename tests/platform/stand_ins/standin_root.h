// System roots with the Camera Raw and DNG Converter stand-ins, for the
// stand-ins' tests.
#pragma once

#include "support/test_support.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zentavo::test {

struct RootOptions {
    std::optional<std::string> dngConverterVersion; // default: the build's
    bool withDngConverter = true;
    bool withCameraRaw = true;
};

// Copies the build's system root into `folder` (which must not exist or be
// empty) with platform/make-system-root; fails the test when that fails.
void makeSystemRoot(const std::filesystem::path& folder, const RootOptions& options = {});

std::filesystem::path cameraRawBinary(const std::filesystem::path& root,
                                      const std::string& versionFolder = "CC");
std::filesystem::path dngConverterApp(const std::filesystem::path& root);
std::filesystem::path dngConverterExecutable(const std::filesystem::path& root);
// A folder with the bundle of a format plug-in that passes every call to Camera Raw.
std::filesystem::path forwardingPluginFolder();

} // namespace zentavo::test
